// The slash menu's commands: block templates offered when a line holds only "/" and a query,
// their ranking, and applying one in place of the line.

import type { EditorState } from "@codemirror/state";

export type SlashSection = "Basic" | "Lists" | "Callouts" | "Media & Links" | "Properties";
export const SLASH_SECTIONS: readonly SlashSection[] = ["Basic", "Lists", "Callouts", "Media & Links", "Properties"];

export interface SlashCommand {
  id: string;
  kind: "template" | "property";
  label: string;
  detail: string;
  section: SlashSection;
  order: number;
  terms: readonly string[];
  template?: string;
}

const I = "__INDENT__";
const C = "__CURSOR__";

const template = (order: number, id: string, label: string, detail: string, section: SlashSection, terms: string[], text: string): SlashCommand => ({
  id,
  kind: "template",
  label,
  detail,
  section,
  order,
  terms,
  template: text,
});

export const slashCommands: readonly SlashCommand[] = [
  template(1, "heading-1", "Heading 1", "Insert # heading", "Basic", ["heading 1", "h1", "title"], `${I}# ${C}`),
  template(2, "heading-2", "Heading 2", "Insert ## heading", "Basic", ["heading 2", "h2", "section"], `${I}## ${C}`),
  template(3, "heading-3", "Heading 3", "Insert ### heading", "Basic", ["heading 3", "h3", "subheading"], `${I}### ${C}`),
  template(4, "blockquote", "Quote", "Insert blockquote", "Basic", ["quote", "blockquote", "cite"], `${I}> ${C}`),
  template(5, "code-block", "Code Block", "Insert fenced code block", "Basic", ["code", "code block", "fence", "snippet"], `${I}\`\`\`\n${I}${C}\n${I}\`\`\``),
  template(6, "divider", "Divider", "Insert horizontal rule", "Basic", ["divider", "horizontal rule", "hr", "separator"], `${I}---${C}`),
  template(
    7,
    "table",
    "Table",
    "Insert markdown table",
    "Basic",
    ["table", "grid", "columns"],
    `${I}| Column 1 | Column 2 | Column 3 |\n${I}| --- | --- | --- |\n${I}| ${C} |  |  |\n${I}|  |  |  |`,
  ),
  template(8, "bullet-list", "Bullet List", "Insert bulleted list item", "Lists", ["bullet list", "bullet", "unordered list", "ul", "list"], `${I}- ${C}`),
  template(9, "numbered-list", "Numbered List", "Insert numbered list item", "Lists", ["numbered list", "ordered list", "ol", "number list"], `${I}1. ${C}`),
  template(10, "task-list", "Task List", "Insert checklist item", "Lists", ["task list", "task", "checklist", "todo"], `${I}- [ ] ${C}`),
  template(11, "callout-note", "Note Callout", "Insert note callout", "Callouts", ["note callout", "callout", "note"], `${I}> [!note]\n${I}> ${C}`),
  template(12, "callout-tip", "Tip Callout", "Insert tip callout", "Callouts", ["tip callout", "callout", "tip"], `${I}> [!tip]\n${I}> ${C}`),
  template(13, "callout-warning", "Warning Callout", "Insert warning callout", "Callouts", ["warning callout", "callout", "warning", "caution"], `${I}> [!warning]\n${I}> ${C}`),
  template(14, "callout-important", "Important Callout", "Insert important callout", "Callouts", ["important callout", "callout", "important"], `${I}> [!important]\n${I}> ${C}`),
  template(15, "wikilink", "Link Note", "Insert wikilink", "Media & Links", ["wikilink", "link note", "link", "internal link"], `${I}[[${C}]]`),
  template(16, "embed-note", "Embed Note", "Insert note embed", "Media & Links", ["embed note", "embed", "transclude"], `${I}![[${C}]]`),
  {
    id: "add-property",
    kind: "property",
    label: "Add property",
    detail: "Add a YAML frontmatter field",
    section: "Properties",
    order: 18,
    terms: ["add property", "property", "properties", "frontmatter", "meta", "yaml"],
  },
];

export interface SlashTrigger {
  lineFrom: number;
  lineTo: number;
  slashPos: number;
  queryFrom: number;
  queryTo: number;
  indent: string;
  query: string;
  key: string;
}

const TRIGGER = /^([ \t]*)\/([^\s/]*)$/;

export function slashTriggerAt(state: EditorState): SlashTrigger | null {
  const main = state.selection.main;
  if (!main.empty) return null;
  const line = state.doc.lineAt(main.head);
  const before = line.text.slice(0, main.head - line.from);
  if (line.text.slice(main.head - line.from).trim() !== "") return null;
  const match = TRIGGER.exec(before);
  if (!match) return null;
  const indent = match[1]!;
  const slashPos = line.from + indent.length;
  return {
    lineFrom: line.from,
    lineTo: line.to,
    slashPos,
    queryFrom: slashPos + 1,
    queryTo: main.head,
    indent,
    query: match[2]!,
    key: `${line.from}:${main.head}:${match[2]!}`,
  };
}

export interface RankedSlashCommand {
  id: string;
  label: string;
  detail: string;
  section: SlashSection;
}

export function rankSlashCommands(query: string, { includeAddProperty }: { includeAddProperty: boolean }): RankedSlashCommand[] {
  const wanted = query.trim().toLowerCase();
  const scored: { command: SlashCommand; score: number }[] = [];
  for (const command of slashCommands) {
    if (command.kind === "property" && !includeAddProperty) continue;
    let best = wanted ? Infinity : 0;
    if (wanted) {
      for (const raw of command.terms) {
        const term = raw.trim().toLowerCase();
        const score = term === wanted ? 0 : term.startsWith(wanted) ? 1 : term.includes(wanted) ? 2 : Infinity;
        best = Math.min(best, score);
      }
    }
    if (best !== Infinity) scored.push({ command, score: best });
  }
  scored.sort((a, b) => a.score - b.score || a.command.order - b.command.order);
  return scored.map(({ command }) => ({ id: command.id, label: command.label, detail: command.detail, section: command.section }));
}

/** The line's new text and the cursor offset in it, for a template applied at `trigger`. */
export function expandTemplate(text: string, indent: string): { insert: string; cursor: number } {
  const expanded = text.split(I).join(indent);
  const at = expanded.indexOf(C);
  if (at < 0) return { insert: expanded, cursor: expanded.length };
  return { insert: expanded.slice(0, at) + expanded.slice(at + C.length), cursor: at };
}

export interface SlashApplication {
  changes: { from: number; to: number; insert: string };
  cursor: number;
  addProperty: boolean;
}

/** What applying command `id` at `trigger` does: one change of the whole line and the new cursor. */
export function applySlashCommand(id: string, trigger: SlashTrigger): SlashApplication | null {
  const command = slashCommands.find((entry) => entry.id === id);
  if (!command) return null;
  if (command.kind === "property") {
    return { changes: { from: trigger.lineFrom, to: trigger.lineTo, insert: trigger.indent }, cursor: trigger.lineFrom + trigger.indent.length, addProperty: true };
  }
  const { insert, cursor } = expandTemplate(command.template ?? "", trigger.indent);
  return { changes: { from: trigger.lineFrom, to: trigger.lineTo, insert }, cursor: trigger.lineFrom + cursor, addProperty: false };
}
