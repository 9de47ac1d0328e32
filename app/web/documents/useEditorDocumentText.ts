// The text of the notes an editor workspace shows, between the editor and the window's tabs.
//
// Typing must cost no copy of the note: an edit is handed on as a notice (`onDocumentEdited`) and
// the whole text is built from the editor only when it is read (a save, a disk check, a property
// edit, a new rendering). Edits that change the frontmatter's lines while the properties panel
// depends on them are reported with their text at once, so the panel follows every keystroke.
// The frontmatter is parsed again only after an edit touched its lines or the text came from
// outside. Every text built here gets a number (`nextTextVersion`) that travels with it through
// the tabs, so when it comes back the editor knows it by its number and never takes it for an
// outside change.

import { useCallback, useMemo, useRef } from "react";
import type { EditorEdit } from "../editor/CodeMirrorMarkdownEditor";
import type { EditorText } from "./documentController";
import { nextTextVersion } from "./tabsState";
import { parseFrontmatter, type FrontmatterParse } from "../lib/frontmatter/frontmatter";
import { scanFrontmatterFences } from "../lib/frontmatter/frontmatterFences";
import { frontmatterView, rejoinDocumentText, type FrontmatterView, type ViewSettings } from "./workspaceLinks";

export interface DocumentTextReports {
  /** A whole new text of the document at `path`, with its number. */
  onDocumentTextChange: (text: string, options: { dirty: boolean; path: string; version: number }) => void;
  /** An edit of the document at `path` whose text `read` gives when asked; without it every edit reports its text. */
  onDocumentEdited?: (path: string, read: () => EditorText, options: { dirty: boolean }) => void;
}

export interface DocumentTextInput extends DocumentTextReports {
  filePath: string;
  /** The document's text as the tabs hold it, and its number. */
  documentText: string;
  documentTextVersion: number;
  settings: ViewSettings;
}

/** Documents whose text is kept for edits that arrive after the workspace moved on. */
const RECENT_DOCUMENTS = 4;
/** Numbers of texts built here that may still come back through the tabs. */
const OWN_TEXTS = 4;

interface DocumentText {
  /** The latest whole text: the one given, or built from the editor's edits, and its number. */
  latest: string;
  latestVersion: number;
  /** The editor's latest edit not yet built into `latest`. */
  pending: EditorEdit | null;
  /** The last text seen coming from the tabs, and its number. */
  seen: string;
  seenVersion: number;
  /** The numbers of the last texts built here. */
  own: number[];
  /** The body the editor reported for `latest` while the frontmatter was hidden (the very string). */
  body: { full: string; body: string } | null;
  parse: FrontmatterParse | null;
  parsedText: string | null;
  /** Edits starting at or before this position (in the editor's text) change the frontmatter's lines. */
  frontmatterEnd: number;
  frontmatterTouched: boolean;
  /** The editor shows the body alone. */
  hidden: boolean;
  read: () => EditorText;
}

/** Gives the document's latest text a new number and keeps it among the texts built here. */
function remember(doc: DocumentText): number {
  doc.latestVersion = nextTextVersion();
  doc.own.push(doc.latestVersion);
  if (doc.own.length > OWN_TEXTS) doc.own.shift();
  return doc.latestVersion;
}

const livePreviewOf = (settings: ViewSettings) => settings.readingMode || settings.editorViewMode === "live-preview";

/** The last position at which an edit still changes what the fence scan finds. */
function frontmatterEndOf(text: string): number {
  const scan = scanFrontmatterFences(text);
  if (scan.hasOpeningFence) return scan.hasClosingFence ? scan.bodyStart : Number.POSITIVE_INFINITY;
  const lineEnd = text.indexOf("\n", scan.frontmatterStart);
  return lineEnd < 0 ? text.length : lineEnd;
}

/** The frontmatter reading of the document's latest text, parsed again only when it may differ. */
function parseOf(doc: DocumentText): FrontmatterParse {
  if (doc.parse && doc.parsedText === doc.latest) return doc.parse;
  if (doc.parse && !doc.frontmatterTouched) {
    // Only the body changed: the fences and the YAML read the same.
    const { bodyStart } = doc.parse;
    const body = doc.parse.body === "" && doc.parse.parseError !== null ? "" : bodyStart === 0 ? doc.latest : doc.latest.slice(bodyStart);
    doc.parse = { ...doc.parse, body };
  } else {
    doc.parse = parseFrontmatter(doc.latest);
    doc.frontmatterEnd = frontmatterEndOf(doc.latest);
    doc.frontmatterTouched = false;
  }
  doc.parsedText = doc.latest;
  return doc.parse;
}

export interface EditorDocumentText {
  /** What the editor and the properties panel show. */
  view: FrontmatterView;
  /** The document's latest text (as of this rendering). */
  text: string;
  /** The latest text, with the editor's newest edit built in. */
  latest(): string;
  /**
   * The latest text of the document at `path`, shown now or before, with the editor's newest edit
   * built in; null for a document shown before whose text is no longer kept.
   */
  latestOf(path: string): string | null;
  /** Takes an edit from the editor. */
  onEdit(edit: EditorEdit): void;
  /** Sets a new whole text made here (a property edit) of the document at `path` (the one shown when absent) and reports it. */
  replace(text: string, path?: string): void;
}

export function useEditorDocumentText(input: DocumentTextInput): EditorDocumentText {
  const { filePath, documentText, settings } = input;
  const inputRef = useRef(input);
  inputRef.current = input;
  const docs = useRef(new Map<string, DocumentText>());

  const build = useCallback((doc: DocumentText): string => {
    const edit = doc.pending;
    if (!edit) return doc.latest;
    doc.pending = null;
    const current = inputRef.current.settings;
    const body = edit.text();
    // While no edit touched the frontmatter, its block and reading are those of the last parse.
    const known = doc.parse && !doc.frontmatterTouched ? doc.parse : undefined;
    const full = rejoinDocumentText(doc.latest, body, current, known);
    doc.latest = full;
    doc.body = full === body ? null : { full, body };
    remember(doc);
    return full;
  }, []);

  const docFor = useCallback(
    (path: string, text: string, version: number): DocumentText => {
      const known = docs.current.get(path);
      if (known) {
        docs.current.delete(path);
        docs.current.set(path, known);
        return known;
      }
      const doc: DocumentText = {
        latest: text,
        latestVersion: version,
        pending: null,
        seen: text,
        seenVersion: version,
        own: [],
        body: null,
        parse: null,
        parsedText: null,
        frontmatterEnd: Number.POSITIVE_INFINITY,
        frontmatterTouched: false,
        hidden: false,
        read: () => ({ text: build(doc), version: doc.latestVersion }),
      };
      docs.current.set(path, doc);
      if (docs.current.size > RECENT_DOCUMENTS) docs.current.delete(docs.current.keys().next().value!);
      return doc;
    },
    [build],
  );

  const doc = docFor(filePath, documentText, input.documentTextVersion);
  if (doc.seenVersion !== input.documentTextVersion) {
    doc.seen = documentText;
    doc.seenVersion = input.documentTextVersion;
    // A text from outside (a reload, another view) replaces edits not yet read; one built here
    // (even an older one) is an echo.
    if (!doc.own.includes(input.documentTextVersion)) {
      doc.latest = documentText;
      doc.latestVersion = input.documentTextVersion;
      doc.pending = null;
      doc.own = [];
      doc.body = null;
      doc.frontmatterTouched = true;
    }
  }
  // A rendering shows the newest text (settings may have changed what the editor shows).
  build(doc);
  const text = doc.latest;
  const parse = parseOf(doc);
  const view = useMemo(() => {
    const next = frontmatterView(text, settings, parse);
    // The editor gets back the very body string it reported.
    return next.frontmatterHidden && doc.body?.full === text ? { ...next, editorText: doc.body.body } : next;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text, parse, settings.readingMode, settings.editorViewMode, settings.propertiesInDocument]);
  doc.hidden = view.frontmatterHidden;

  const latestOf = useCallback(
    (path: string) => {
      const known = docs.current.get(path);
      if (known) return build(known);
      return path === inputRef.current.filePath ? inputRef.current.documentText : null;
    },
    [build],
  );
  const latest = useCallback(() => latestOf(inputRef.current.filePath) ?? inputRef.current.documentText, [latestOf]);

  const onEdit = useCallback(
    (edit: EditorEdit) => {
      const current = inputRef.current;
      const target = docs.current.get(edit.documentKey);
      if (!target) return;
      target.pending = edit;
      if (!target.hidden && edit.from <= target.frontmatterEnd) target.frontmatterTouched = true;
      const panelFollows = livePreviewOf(current.settings) && current.settings.propertiesInDocument === "visible";
      if (edit.documentKey === current.filePath && current.onDocumentEdited && !(target.frontmatterTouched && panelFollows)) {
        current.onDocumentEdited(edit.documentKey, target.read, { dirty: edit.changed });
        return;
      }
      // Dirty when the text differs from the one the tabs hold.
      const next = build(target);
      current.onDocumentTextChange(next, { dirty: next !== target.seen, path: edit.documentKey, version: target.latestVersion });
    },
    [build],
  );

  const replace = useCallback((next: string, path = inputRef.current.filePath) => {
    const current = inputRef.current;
    const target = docs.current.get(path);
    let version = nextTextVersion();
    if (target) {
      target.pending = null;
      target.latest = next;
      target.body = null;
      target.frontmatterTouched = true;
      version = remember(target);
    }
    current.onDocumentTextChange(next, { dirty: true, path, version });
  }, []);

  return { view, text, latest, latestOf, onEdit, replace };
}
