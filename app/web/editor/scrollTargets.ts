// Jumping to a heading or a block id of the note (the frontmatter is skipped).

import type { Text } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { scanFrontmatterFencesInDoc } from "../lib/frontmatter/frontmatterFences";

const ATX_HEADING = /^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/;

function bodyStartOf(view: EditorView): number {
  const scan = scanFrontmatterFencesInDoc(view.state.doc);
  return scan.hasOpeningFence ? scan.bodyStart : 0;
}

function jumpTo(view: EditorView, pos: number): void {
  view.dispatch({ selection: { anchor: pos }, effects: EditorView.scrollIntoView(pos, { y: "center" }) });
}

export function scrollToHeading(view: EditorView | null, heading: string): boolean {
  if (!view) return false;
  const wanted = heading.trim().toLowerCase();
  if (!wanted) return false;
  const doc = view.state.doc;
  for (let n = doc.lineAt(Math.min(bodyStartOf(view), doc.length)).number; n <= doc.lines; n += 1) {
    const line = doc.line(n);
    if (!line.text.includes("#")) continue;
    const match = ATX_HEADING.exec(line.text);
    if (match && (match[1] ?? "").trim().toLowerCase() === wanted) {
      jumpTo(view, line.from);
      return true;
    }
  }
  return false;
}

export function scrollToBlockId(view: EditorView | null, id: string): boolean {
  if (!view) return false;
  const wanted = id.trim();
  if (!wanted || !/^[A-Za-z0-9-]+$/.test(wanted)) return false;
  const pattern = new RegExp(`\\^${wanted}[ \\t]*$`);
  const doc = view.state.doc;
  for (let n = doc.lineAt(Math.min(bodyStartOf(view), doc.length)).number; n <= doc.lines; n += 1) {
    const line = doc.line(n);
    const match = pattern.exec(line.text);
    if (match) {
      jumpTo(view, line.from + match.index);
      return true;
    }
  }
  return false;
}

/** The text of every ATX heading of the body, in document order. */
export function documentHeadings(doc: Text): string[] {
  const headings: string[] = [];
  const scan = scanFrontmatterFencesInDoc(doc);
  for (let n = doc.lineAt(Math.min(scan.hasOpeningFence ? scan.bodyStart : 0, doc.length)).number; n <= doc.lines; n += 1) {
    const text = doc.line(n).text;
    if (!text.includes("#")) continue;
    const heading = (ATX_HEADING.exec(text)?.[1] ?? "").trim();
    if (heading) headings.push(heading);
  }
  return headings;
}

const BLOCK_ID = /\^([A-Za-z0-9-]+)[ \t]*$/;

/** The block ids of the body ("^id" at a line's end), in document order. */
export function documentBlockIds(doc: Text): string[] {
  const ids: string[] = [];
  const scan = scanFrontmatterFencesInDoc(doc);
  for (let n = doc.lineAt(Math.min(scan.hasOpeningFence ? scan.bodyStart : 0, doc.length)).number; n <= doc.lines; n += 1) {
    const text = doc.line(n).text;
    if (!text.includes("^")) continue;
    const id = BLOCK_ID.exec(text)?.[1];
    if (id) ids.push(id);
  }
  return ids;
}
