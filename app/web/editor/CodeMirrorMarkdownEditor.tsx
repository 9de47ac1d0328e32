// The markdown editor of a note: one CodeMirror view per document key, its extensions and slots,
// and the imperative handle the editor workspace drives. The document lives in the editor state;
// the component reports every edit and takes in outside changes without echoing them back.

import { syntaxHighlighting } from "@codemirror/language";
import { openSearchPanel } from "@codemirror/search";
import { Transaction, type Text } from "@codemirror/state";
import { EditorView, type ViewUpdate } from "@codemirror/view";
import { forwardRef, useEffect, useImperativeHandle, useLayoutEffect, useRef } from "react";
import { runWhenIdle } from "../settings/runWhenIdle";
import { focusIsFree } from "../shell/focus";
import { buildEditorExtensions, EditorSlots, type EditorGetters, type SlotValues } from "./editorExtensions";
import { EditorFloatingParts } from "./floating/EditorFloatingParts";
import { FloatingStore, floatingParts } from "./floating/floatingStore";
import { flushLiveTables, keepLiveTableEdits, markTableContextMenu } from "./liveTables/liveTables";
import { fontSignature, readFontMetrics } from "./language/fontMeasurer";
import type { EmbedPreviews } from "./markdownRendering/embedPreview";
import type { LinkTarget } from "./markdownRendering/linkModel";
import { guardedFindNext, guardedFindPrevious } from "./input/regexpSearchGuard";
import { scrollToBlockId, scrollToHeading } from "./scrollTargets";
import { runTableCommand, TABLE_OPERATIONS, type TableCommandName } from "./tableCommands";
import { editorHighlightStyle, editorTypographyTheme } from "./theme/editorTypography";
import { semanticRefreshEffect } from "./theme/semanticRefresh";
import "./theme/editorSurface.css";
import "./markdownRendering/markdownRendering.css";

export interface CodeMirrorMarkdownEditorProps {
  documentKey: string;
  markdown: string;
  fontSize: number;
  livePreview: boolean;
  readOnly?: boolean;
  fullWidth: boolean;
  showLineNumbers: boolean;
  gutter: boolean;
  highlightActiveLine?: boolean;
  markdownTablesFitWidth?: boolean;
  linkTargets: readonly LinkTarget[];
  documentRelPath?: string | null;
  embedPreviews?: EmbedPreviews;
  /** Every edit, with the key of the document the editor was showing when it was made. */
  onChange: (edit: EditorEdit) => void;
  onOpenWikilink?: (target: string) => void;
  onCreateWikilink?: (name: string) => void;
  onOpenMarkdownLink?: (url: string) => void;
  /** Opens the note at a path relative to the link folder (a link naming it by a path no wikilink can hold). */
  onOpenNotePath?: (relPath: string) => void;
  resolveImageSrc?: (src: string) => string;
  onImportImageFiles?: (files: File[]) => void;
  onSlashAddProperty?: () => void;
  hideFrontmatterInLivePreview?: boolean;
  videoBackdropChrome?: boolean;
  onViewReady?: () => void;
  getHandoffScrollTop?: () => number;
  /** Each new document takes the keyboard focus, unless another control holds it. */
  focusOnOpen?: boolean;
  /**
   * A change from outside met text typed into a table cell and not yet in the note, in that very
   * cell: the editor went back to its own text with the typing (reported as an edit), and the
   * document is to show the conflict.
   */
  onTypingConflict?: (documentKey: string) => void;
  /** A short message for the status bar (a paste too long for a table cell). */
  onNotice?: (text: string) => void;
}

/**
 * One edit of the document. Its text is built only when asked for (typing costs no copy of the
 * document); the editor then knows that string as its own and never takes it back as an outside
 * change.
 */
export interface EditorEdit {
  /** The document the editor was showing when the edit was made. */
  documentKey: string;
  /** The first position the edit touched, in the text before it. */
  from: number;
  /** False when every change put back the very text it replaced. */
  changed: boolean;
  /** The whole document after the edit, built on the first call. */
  text(): string;
}

type TableHandle = Record<TableCommandName, () => boolean>;

export interface CodeMirrorMarkdownEditorHandle extends TableHandle {
  focus(): void;
  blur(): void;
  triggerSearch(): boolean;
  findNext(): boolean;
  findPrevious(): boolean;
  scrollToHeading(text: string): boolean;
  scrollToBlockId(id: string): boolean;
  insertTextAtSelection(text: string): boolean;
  /** The view, for tests and benchmarks only. */
  readonly view: EditorView | null;
}

/**
 * The document as one flat string. Joining the lines is many times faster in the web view than
 * the library's concatenation, whose result the engine flattens again at its first comparison.
 */
export function flatText(doc: Text): string {
  return doc.toJSON().join("\n");
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** The change turning `before` into `after`: what lies between their common start and common end. */
export function differingPart(before: string, after: string): { from: number; to: number; insert: string } {
  const shorter = Math.min(before.length, after.length);
  let start = 0;
  while (start < shorter && before.charCodeAt(start) === after.charCodeAt(start)) start += 1;
  // A character of two code units is kept whole on both sides.
  if (start > 0 && isHighSurrogate(before.charCodeAt(start - 1))) start -= 1;
  let end = 0;
  while (end < shorter - start && before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)) end += 1;
  if (end > 0 && isLowSurrogate(before.charCodeAt(before.length - end))) end -= 1;
  return { from: start, to: before.length - end, insert: after.slice(start, after.length - end) };
}

/** Texts handed out by edits and not yet seen coming back; more than this and the oldest are dropped. */
const MAX_PENDING_REPORTS = 8;

/** Whether an update changed the text (and did not only put back what it replaced). */
function changesText(update: ViewUpdate): boolean {
  let changed = false;
  update.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    if (changed) return;
    if (toA - fromA !== inserted.length || update.startState.doc.sliceString(fromA, toA) !== inserted.toString()) changed = true;
  });
  return changed;
}

const slotValuesOf = (props: CodeMirrorMarkdownEditorProps, lint: boolean): SlotValues => ({
  videoBackdropChrome: props.videoBackdropChrome ?? false,
  fontSize: props.fontSize,
  livePreview: props.livePreview,
  lint: lint && props.livePreview,
  showLineNumbers: props.showLineNumbers,
  highlightActiveLine: props.highlightActiveLine ?? true,
  gutter: props.gutter,
  readOnly: props.readOnly ?? false,
  fullWidth: props.fullWidth,
});

export const CodeMirrorMarkdownEditor = forwardRef<CodeMirrorMarkdownEditorHandle, CodeMirrorMarkdownEditorProps>(
  function CodeMirrorMarkdownEditor(props, ref) {
    const propsRef = useRef(props);
    propsRef.current = props;
    const hostRef = useRef<HTMLDivElement>(null);
    const viewRef = useRef<EditorView | null>(null);
    const externalReplacement = useRef(false);
    const pendingReports = useRef<string[]>([]);
    const enrichmentPending = useRef(true);
    const imageGeneration = useRef(0);
    const applied = useRef<SlotValues | null>(null);

    const gettersRef = useRef<EditorGetters | null>(null);
    gettersRef.current ??= {
      livePreview: () => propsRef.current.livePreview,
      hideFrontmatter: () => propsRef.current.hideFrontmatterInLivePreview ?? false,
      getTargets: () => propsRef.current.linkTargets,
      getDocumentRelPath: () => propsRef.current.documentRelPath ?? null,
      onOpenWikilink: (target) => propsRef.current.onOpenWikilink?.(target),
      onCreateWikilink: (name) => propsRef.current.onCreateWikilink?.(name),
      getImageImporter: () => propsRef.current.onImportImageFiles,
      isReadOnly: () => propsRef.current.readOnly ?? false,
      imageGeneration: () => imageGeneration.current,
      fitTablesToWidth: () => propsRef.current.markdownTablesFitWidth ?? false,
      resolveImageSrc: () => propsRef.current.resolveImageSrc,
      embedPreviews: () => propsRef.current.embedPreviews,
      onOpenMarkdownLink: (url) => propsRef.current.onOpenMarkdownLink?.(url),
      onOpenNotePath: (relPath) => propsRef.current.onOpenNotePath?.(relPath),
      onNotice: (text) => propsRef.current.onNotice?.(text),
    };
    const slotsRef = useRef<EditorSlots | null>(null);
    slotsRef.current ??= new EditorSlots(gettersRef.current);
    const slots = slotsRef.current;
    const rootRef = useRef<HTMLDivElement>(null);
    const floatingStoreRef = useRef<FloatingStore | null>(null);
    floatingStoreRef.current ??= new FloatingStore();
    const floatingStore = floatingStoreRef.current;

    // One view per document key, built before paint.
    useLayoutEffect(() => {
      const host = hostRef.current;
      if (!host) return undefined;
      const current = propsRef.current;
      enrichmentPending.current = true;
      pendingReports.current = [];
      const values = slotValuesOf(current, false);
      applied.current = values;

      const onUpdate = (update: ViewUpdate) => {
        if (!update.docChanged) return;
        if (externalReplacement.current) {
          externalReplacement.current = false;
          return;
        }
        const doc = update.state.doc;
        let text: string | null = null;
        let from = doc.length;
        update.changes.iterChangedRanges((fromA) => {
          if (fromA < from) from = fromA;
        });
        propsRef.current.onChange({
          documentKey: current.documentKey,
          from,
          changed: changesText(update),
          text: () => {
            if (text !== null) return text;
            text = flatText(doc);
            // Only a view still showing this document can see the text come back.
            if (viewRef.current === view) {
              const pending = pendingReports.current;
              pending.push(text);
              if (pending.length > MAX_PENDING_REPORTS) pending.splice(0, pending.length - MAX_PENDING_REPORTS);
            }
            return text;
          },
        });
      };

      const view = new EditorView({
        doc: current.markdown,
        extensions: buildEditorExtensions(slots, values, gettersRef.current!, onUpdate, floatingParts(floatingStore, semanticRefreshEffect)),
        parent: host,
      });
      viewRef.current = view;

      const handoff = current.getHandoffScrollTop?.() ?? 0;
      if (handoff > 0) view.scrollDOM.scrollTop = handoff;
      if (current.focusOnOpen && focusIsFree(host)) view.focus();
      current.onViewReady?.();

      const cancelIdle = runWhenIdle(() => {
        if (viewRef.current !== view) return;
        enrichmentPending.current = false;
        if (propsRef.current.livePreview) {
          view.dispatch({ effects: slots.idle.reconfigure(slots.idleContent(true)) });
          if (applied.current) applied.current = { ...applied.current, lint: true };
        }
      }, 120);

      // Theme changes move text widths: measure hanging indents again when the font changes.
      let signature = fontSignature(readFontMetrics(view.contentDOM));
      const observer = new MutationObserver(() => {
        if (viewRef.current !== view) return;
        const next = fontSignature(readFontMetrics(view.contentDOM));
        if (next === signature) return;
        signature = next;
        view.dispatch({ effects: semanticRefreshEffect.of(null) });
      });
      observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class", "data-theme", "style"] });

      return () => {
        cancelIdle();
        observer.disconnect();
        // Cell text still being typed is reported for this document before the view goes.
        flushLiveTables(view);
        if (viewRef.current === view) viewRef.current = null;
        view.destroy();
      };
      // Only a new document key builds a new view; every other prop reaches it through slots.
    }, [props.documentKey, slots, floatingStore]);

    // Outside changes of the text (reload, properties edit) replace the document outside history.
    // The text prop changes only when the document is read back (a save, a disk check) or changed
    // outside, never per keystroke; a text the edits handed out comes back as the same string.
    useLayoutEffect(() => {
      const view = viewRef.current;
      if (!view) return;
      const text = props.markdown;
      const pending = pendingReports.current;
      const echoed = pending.lastIndexOf(text);
      if (echoed >= 0) {
        // Our own report coming back, possibly late: never let it overwrite newer keystrokes.
        pending.splice(0, echoed + 1);
        return;
      }
      const current = flatText(view.state.doc);
      if (current === text) {
        pending.length = 0;
        return;
      }
      pending.length = 0;
      // A table cell being typed in keeps its text: it is written into the new text afterwards.
      const kept = keepLiveTableEdits(view, () => {
        externalReplacement.current = true;
        view.dispatch({
          // Only the part that differs: the cursor, the scroll position and whatever the rest shows
          // stay as they are. A text with "\r" line breaks is compared with the editor's "\n" ones
          // nowhere: it replaces the whole document.
          changes: text.includes("\r") ? { from: 0, to: view.state.doc.length, insert: text } : differingPart(current, text),
          annotations: [Transaction.addToHistory.of(false), Transaction.userEvent.of("external")],
          effects: semanticRefreshEffect.of(null),
        });
        externalReplacement.current = false;
      });
      if (kept === "conflict") propsRef.current.onTypingConflict?.(props.documentKey);
    }, [props.documentKey, props.markdown]);

    // Settings that change the configuration go through their slots.
    useEffect(() => {
      const view = viewRef.current;
      const last = applied.current;
      if (!view || !last) return;
      const next = slotValuesOf(props, !enrichmentPending.current);
      const effects = [];
      if (next.showLineNumbers !== last.showLineNumbers) effects.push(slots.lineNumbers.reconfigure(slots.lineNumbersContent(next.showLineNumbers)));
      if (next.highlightActiveLine !== last.highlightActiveLine) effects.push(slots.activeLine.reconfigure(slots.activeLineContent(next.highlightActiveLine)));
      if (next.gutter !== last.gutter) effects.push(slots.gutter.reconfigure(slots.gutterContent(next.gutter)));
      if (next.fontSize !== last.fontSize) effects.push(slots.fontSize.reconfigure(slots.fontSizeContent(next.fontSize)));
      const layoutChanged = effects.length > 0;
      if (next.livePreview !== last.livePreview) {
        flushLiveTables(view);
        effects.push(
          slots.livePreview.reconfigure(slots.livePreviewContent(next.livePreview)),
          slots.livePreviewDecorations.reconfigure(slots.livePreviewDecorationsContent(next.livePreview)),
          slots.typography.reconfigure(editorTypographyFor(next.livePreview)),
          slots.highlightStyle.reconfigure(highlightFor(next.livePreview)),
          slots.idle.reconfigure(slots.idleContent(next.lint)),
        );
      }
      if (next.readOnly !== last.readOnly) {
        flushLiveTables(view);
        effects.push(slots.readOnly.reconfigure(slots.readOnlyContent(next.readOnly)), semanticRefreshEffect.of(null));
      }
      if (next.videoBackdropChrome !== last.videoBackdropChrome) {
        effects.push(
          slots.scroller.reconfigure(slots.scrollerContent(next.videoBackdropChrome)),
          slots.videoChrome.reconfigure(slots.videoChromeContent(next.videoBackdropChrome)),
        );
      }
      if (next.fullWidth !== last.fullWidth) effects.push(slots.width.reconfigure(slots.widthContent(next.fullWidth)));
      applied.current = next;
      if (effects.length === 0) return;
      if (next.livePreview !== last.livePreview) effects.push(semanticRefreshEffect.of(null));
      view.dispatch({ effects });
      if (layoutChanged) {
        requestAnimationFrame(() => {
          if (viewRef.current === view) view.dispatch({ effects: semanticRefreshEffect.of(null) });
        });
      }
    });

    // Inputs the decorations read through getters: tell them to look again.
    const firstRefresh = useRef(true);
    useEffect(() => {
      if (firstRefresh.current) {
        firstRefresh.current = false;
        return;
      }
      viewRef.current?.dispatch({ effects: semanticRefreshEffect.of(null) });
    }, [props.linkTargets, props.embedPreviews, props.hideFrontmatterInLivePreview, props.markdownTablesFitWidth]);

    const firstImage = useRef(true);
    useEffect(() => {
      if (firstImage.current) {
        firstImage.current = false;
        return;
      }
      imageGeneration.current += 1;
      viewRef.current?.dispatch({ effects: semanticRefreshEffect.of(null) });
    }, [props.resolveImageSrc]);

    useImperativeHandle(ref, () => {
      const view = () => viewRef.current;
      const tableHandle = Object.fromEntries(
        (Object.keys(TABLE_OPERATIONS) as TableCommandName[]).map((name) => [
          name,
          () => {
            const current = view();
            if (current) markTableContextMenu(current, false);
            return runTableCommand(current, name);
          },
        ]),
      ) as TableHandle;
      return {
        ...tableHandle,
        get view() {
          return view();
        },
        focus: () => view()?.focus(),
        blur: () => view()?.contentDOM.blur(),
        triggerSearch: () => {
          const current = view();
          return current ? openSearchPanel(current) : false;
        },
        findNext: () => {
          const current = view();
          return current ? guardedFindNext(current) : false;
        },
        findPrevious: () => {
          const current = view();
          return current ? guardedFindPrevious(current) : false;
        },
        scrollToHeading: (text: string) => scrollToHeading(view(), text),
        scrollToBlockId: (id: string) => scrollToBlockId(view(), id),
        insertTextAtSelection: (text: string) => {
          const current = view();
          if (!current || current.state.readOnly) return false;
          const { from, to } = current.state.selection.main;
          current.dispatch({
            changes: { from, to, insert: text },
            selection: { anchor: from + text.length },
            effects: semanticRefreshEffect.of(null),
            userEvent: "input.paste",
            scrollIntoView: true,
          });
          current.focus();
          return true;
        },
      };
    }, []);

    return (
      <div ref={rootRef} className="relative h-full min-h-0 w-full">
        <div ref={hostRef} data-orvex-markdown-editor="1" className="h-full min-h-0 w-full" />
        <EditorFloatingParts
          store={floatingStore}
          rootRef={rootRef}
          livePreview={props.livePreview}
          readOnly={props.readOnly ?? false}
          linkTargets={props.linkTargets}
          onSlashAddProperty={props.onSlashAddProperty}
        />
      </div>
    );
  },
);

function editorTypographyFor(livePreview: boolean) {
  return editorTypographyTheme(livePreview);
}

function highlightFor(livePreview: boolean) {
  return syntaxHighlighting(editorHighlightStyle(livePreview));
}

export default CodeMirrorMarkdownEditor;
