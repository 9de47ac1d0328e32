// Clicks on links: wikilinks, image links, markdown links and bare URLs open in live preview (or
// with Ctrl/Cmd held in source mode); a read-only note opens them on a plain click.

import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { imageLinkAt, isImagePath } from "../markdownRendering/imageTargets";
import {
  clickableLinkAt,
  decodedDestination,
  linkTargetExists,
  markdownLinkAt,
  openUrlOrTarget,
  type LinkTarget,
  wikilinkInText,
} from "../markdownRendering/linkModel";
import { resolveLinkTarget } from "../../shell/pathHelpers";
import { pointerOverRange } from "../modLinkPointer";
import { semanticRefreshEffect } from "../theme/semanticRefresh";
import { overlapsCode } from "./codeAt";

export interface LinkClickGetters {
  livePreview: () => boolean;
  getTargets: () => readonly LinkTarget[];
  getDocumentRelPath: () => string | null;
  onOpenWikilink: (target: string) => void;
  onCreateWikilink: (name: string) => void;
  onOpenMarkdownLink: (url: string) => void;
  /** Opens the note at `relPath` (relative to the link folder, as a link target's path) as it is named. */
  onOpenNotePath: (relPath: string) => void;
}

/** An existing note or an image opens; any other target is created. */
export function openLinkTarget(
  target: string,
  targets: readonly LinkTarget[],
  notePath: string | null,
  onOpenWikilink: (target: string) => void,
  onCreateWikilink: (name: string) => void,
): void {
  const trimmed = target.trim();
  if (!trimmed) return;
  if (linkTargetExists(targets, trimmed, notePath) || isImagePath(trimmed)) onOpenWikilink(trimmed);
  else onCreateWikilink(trimmed);
}

const modifierHeld = (event: MouseEvent) => event.ctrlKey || event.metaKey;

/**
 * The note or file a markdown link's destination names. A destination is a URL, so
 * "./Meeting%20notes.md" (as the link panel writes it) names "Meeting notes.md", as an image's
 * destination does when it is shown. A destination naming a note as written, or one that is no
 * valid percent-encoding ("100%.md"), stays as it is.
 */
export function destinationTarget(url: string, targets: readonly LinkTarget[], notePath: string | null): string {
  const decoded = decodedDestination(url);
  return decoded === url || linkTargetExists(targets, url.trim(), notePath) ? url : decoded;
}

/** A URL scheme at the start ("file:", "javascript:"). */
const URL_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/**
 * The link target a destination names when it is read as a URL, the way the link panel writes a
 * note's path: the part before its fragment ("#"), decoded, resolved against the note's folder,
 * that is a target's path exactly. Only a name holding "#" or "|" is answered (null otherwise):
 * read as link text, those start a heading and an alias, so "C%23 notes.md" would look for a
 * note "C"; every other name opens as the link text names it.
 */
export function literalNotePath(url: string, targets: readonly LinkTarget[], notePath: string | null): string | null {
  const text = url.trim();
  const fragment = text.indexOf("#");
  const path = decodedDestination(fragment < 0 ? text : text.slice(0, fragment));
  if (!notePath || !/[#|]/.test(path) || URL_SCHEME.test(path)) return null;
  const resolved = resolveLinkTarget(notePath, path);
  return targets.find((target) => target.relPath.replace(/\\/g, "/") === resolved)?.relPath ?? null;
}

/** Opens a link's URL: a web or mail address outside, anything else as a note or file of the folder. */
export function openLinkUrl(url: string, getters: Omit<LinkClickGetters, "livePreview">) {
  openUrlOrTarget(url, getters.onOpenMarkdownLink, (target) => {
    const targets = getters.getTargets();
    const notePath = getters.getDocumentRelPath();
    const literal = literalNotePath(target, targets, notePath);
    if (literal !== null) return getters.onOpenNotePath(literal);
    const name = destinationTarget(target, targets, notePath);
    // Another scheme ("file:///etc/passwd", "javascript:…") names no note to make: opened only
    // when it resolves, never created under that name.
    if (URL_SCHEME.test(target) || URL_SCHEME.test(name)) getters.onOpenWikilink(name);
    else openLinkTarget(name, targets, notePath, getters.onOpenWikilink, getters.onCreateWikilink);
  });
}

/** The wikilink at `pos`; none in a code span or block, where it is an example. */
function wikilinkAtPos(view: EditorView, pos: number) {
  const line = view.state.doc.lineAt(pos);
  const found = wikilinkInText(line.text, pos - line.from);
  if (!found || overlapsCode(view.state, line.from + found.from, line.from + found.to)) return null;
  return {
    target: found.target,
    from: line.from + found.from,
    to: line.from + found.to,
    visibleFrom: line.from + found.visibleFrom,
    visibleTo: line.from + found.visibleTo,
  };
}

function onMouseDown(event: MouseEvent, view: EditorView, getters: LinkClickGetters): boolean {
  const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
  if (pos === null) return false;
  const live = getters.livePreview();
  const mod = modifierHeld(event);
  const { doc } = view.state;

  const wikilink = wikilinkAtPos(view, pos);
  if (wikilink) {
    if (!wikilink.target) return false;
    if (live && (pos < wikilink.visibleFrom || pos > wikilink.visibleTo)) {
      event.preventDefault();
      view.dispatch({ selection: { anchor: wikilink.to }, effects: semanticRefreshEffect.of(null) });
      view.focus();
      return true;
    }
    if (!live && !mod) return false;
    event.preventDefault();
    openLinkTarget(wikilink.target, getters.getTargets(), getters.getDocumentRelPath(), getters.onOpenWikilink, getters.onCreateWikilink);
    return true;
  }

  const image = imageLinkAt(doc, pos);
  if (image) {
    if ((live || mod) && pointerOverRange(view, image.from, image.to, event.clientX, event.clientY)) {
      event.preventDefault();
      openLinkUrl(image.url, getters);
      return true;
    }
    return false;
  }

  const markdownLink = markdownLinkAt(doc, pos);
  if (markdownLink && live && !mod) {
    if (pos >= markdownLink.labelFrom && pos <= markdownLink.labelTo) return false;
    event.preventDefault();
    view.dispatch({ selection: { anchor: Math.min(Math.max(pos, markdownLink.from), markdownLink.to) } });
    view.focus();
    return true;
  }

  const link = clickableLinkAt(doc, pos, { isModClick: mod });
  if (link && (live || mod) && pointerOverRange(view, link.from, link.to, event.clientX, event.clientY)) {
    event.preventDefault();
    openLinkUrl(link.url, getters);
    return true;
  }
  return false;
}

/** A read-only note: a plain click (no text selected) opens the link under the pointer. */
function onReadOnlyClick(event: MouseEvent, view: EditorView, getters: LinkClickGetters): boolean {
  const selection = view.dom.ownerDocument.getSelection();
  if (selection && !selection.isCollapsed) return false;
  const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
  if (pos === null) return false;
  const { doc } = view.state;
  const wikilink = wikilinkAtPos(view, pos);
  if (wikilink?.target) {
    openLinkTarget(wikilink.target, getters.getTargets(), getters.getDocumentRelPath(), getters.onOpenWikilink, getters.onCreateWikilink);
    return true;
  }
  const image = imageLinkAt(doc, pos);
  if (image && pointerOverRange(view, image.from, image.to, event.clientX, event.clientY)) {
    openLinkUrl(image.url, getters);
    return true;
  }
  const link = clickableLinkAt(doc, pos, { isModClick: false });
  if (link && pointerOverRange(view, link.from, link.to, event.clientX, event.clientY)) {
    openLinkUrl(link.url, getters);
    return true;
  }
  return false;
}

export function linkClickHandlers(getters: LinkClickGetters): Extension {
  return EditorView.domEventHandlers({
    mousedown(event, view) {
      if (event.button !== 0 || view.state.readOnly) return false;
      return onMouseDown(event, view, getters);
    },
    click(event, view) {
      if (event.button !== 0 || !view.state.readOnly) return false;
      return onReadOnlyClick(event, view, getters);
    },
  });
}
