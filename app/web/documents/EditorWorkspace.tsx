// The view of one open markdown document: the frontmatter panel above the markdown editor, the
// frontmatter split and re-join, link targets, embed previews, opening and creating linked notes,
// images through the asset scheme and pasted images saved as attachments. It owns no document
// state: every edit goes to the main window, as a notice (`onDocumentEdited`) or with its text
// (`onDocumentTextChange`).

import { useCallback, useEffect, useRef, useState } from "react";
import type { CodeMirrorMarkdownEditorHandle } from "../editor/CodeMirrorMarkdownEditor";
import type { EmbedPreview } from "../editor/markdownRendering/embedPreview";
import { type LinkTarget, parseWikilinkBody, wikilinkNotePart } from "../editor/markdownRendering/linkModel";
import { MARKDOWN_FILE } from "../lib/documentKinds";
import { runWhenIdle } from "../settings/runWhenIdle";
import type { AppSettings } from "../lib/appSettings";
import { ErrorBoundary } from "../shell/ErrorBoundary";
import { messageOf, reportError, reportTo } from "../shell/errorSink";
import { hostApi } from "../shell/hostApi";
import { joinPath, parentDirOf, pathRelativeToFolder } from "../shell/pathHelpers";
import { EditorHost } from "./EditorHost";
import { buildEmbedPreviews, sameEmbedPreviews } from "./embedPreviews";
import { applyFrontmatterOps, revertFrontmatterEdit, type FrontmatterOp } from "../lib/frontmatter/frontmatterOps";
import { PropertiesPanel, type PropertiesPanelHandle, type UndoFrontmatterEdit } from "./properties/PropertiesPanel";
import { freePropertyName } from "./properties/propertyItems";
import { useEditorDocumentText, type DocumentTextReports } from "./useEditorDocumentText";
import {
  attachmentFileName,
  attachmentFolderOf,
  attachmentLink,
  attachmentLinkStyle,
  frontmatterView,
  linkedFile,
  newNoteForWikilink,
  openExternalUrl,
  relativeLinkPath,
  resolveImageSource,
  sameLinkTargets,
  shouldOpenMarkdownLink,
} from "./workspaceLinks";
import "../editor/theme/editorSurface.css";
import "./editorWorkspace.css";

export interface EditorWorkspaceProps extends DocumentTextReports {
  filePath: string;
  documentText: string;
  /** The number of `documentText` (`DocumentState.textVersion`). */
  documentTextVersion: number;
  settings: AppSettings;
  fileReadOnly?: boolean;
  videoBackdropChrome?: boolean;
  onOpenPath: (path: string) => Promise<unknown> | unknown;
  /** A short message for the status bar (a pasted image that could not be saved or linked). */
  onNotice?: (text: string) => void;
  /** The note at `path` holds typing that met a change from outside of the same table cell. */
  onTypingConflict?: (path: string) => void;
}

const LINK_TARGETS_TIMEOUT_MS = 1500;
const EMBED_PREVIEWS_TIMEOUT_MS = 2500;
const NO_TARGETS: LinkTarget[] = [];
/** How long a jump to a heading of a newly opened note waits for its editor (about 2 s). */
const JUMP_WAIT_FRAMES = 120;

export function EditorWorkspace(props: EditorWorkspaceProps) {
  const { filePath, settings, fileReadOnly = false } = props;
  const propsRef = useRef(props);
  propsRef.current = props;
  // The note's text between the editor and the tabs; edits of a document the editor showed
  // before (reported while it is taken down, or late) go to that document.
  const noteText = useEditorDocumentText(props);
  const { view, latest: latestText } = noteText;
  const panelRef = useRef<PropertiesPanelHandle>(null);
  const editorRef = useRef<CodeMirrorMarkdownEditorHandle>(null);

  const linkFolder = parentDirOf(filePath);
  const notePath = pathRelativeToFolder(filePath, linkFolder);
  const readOnly = settings.readingMode || fileReadOnly;

  const [linkTargets, setLinkTargets] = useState<LinkTarget[]>(NO_TARGETS);
  const [embedPreviews, setEmbedPreviews] = useState<Map<string, EmbedPreview>>(() => new Map());

  const loadLinkTargets = useCallback(async (folder: string | null) => {
    const targets = folder ? (await hostApi.links.targets(folder)).targets : NO_TARGETS;
    // A new list reaches the editor as a prop, and the editor then redraws its decorations once;
    // the same list read again (each opened note reads it) keeps the one the editor has.
    setLinkTargets((previous) => (sameLinkTargets(previous, targets) ? previous : targets));
  }, []);

  useEffect(() => {
    let cancelled = false;
    const cancel = runWhenIdle(() => {
      if (cancelled) return;
      // A failed load keeps the previous targets.
      loadLinkTargets(linkFolder).catch(reportTo("list the notes links can point to"));
    }, LINK_TARGETS_TIMEOUT_MS);
    return () => {
      cancelled = true;
      cancel();
    };
  }, [filePath, linkFolder, loadLinkTargets]);

  useEffect(() => {
    let current = true;
    const cancel = runWhenIdle(() => {
      buildEmbedPreviews(filePath, latestText(), {
        resolve: hostApi.links.resolve,
        readText: hostApi.files.readText,
        readTextStart: hostApi.files.readTextStart,
      })
        .then((previews) => {
          if (current) setEmbedPreviews((previous) => (sameEmbedPreviews(previous, previews) ? previous : previews));
        })
        .catch(reportTo("draw the embedded notes"));
    }, EMBED_PREVIEWS_TIMEOUT_MS);
    return () => {
      current = false;
      cancel();
    };
  }, [filePath, noteText.text, latestText]);

  // Reading mode, and leaving live preview for source, take the focus out of the editor.
  const previous = useRef({ readingMode: settings.readingMode, editorViewMode: settings.editorViewMode });
  useEffect(() => {
    const before = previous.current;
    if ((settings.readingMode && !before.readingMode) || (before.editorViewMode === "live-preview" && settings.editorViewMode === "source")) {
      editorRef.current?.blur();
    }
    previous.current = { readingMode: settings.readingMode, editorViewMode: settings.editorViewMode };
  }, [settings.readingMode, settings.editorViewMode]);

  const onChange = noteText.onEdit;
  const replaceText = noteText.replace;
  const { latestOf } = noteText;

  // Operations that change nothing write nothing, and the tab stays clean. A change answers how
  // to take it back: the block as it was before, in this note, with the body as it is by then.
  // They go to the note at `path`: a property row still open when another note shows up (a tab
  // closed or switched from the keyboard, a note opened from outside) commits into its own note.
  const applyPropertyOps = useCallback(
    (ops: FrontmatterOp[], path: string = propsRef.current.filePath): UndoFrontmatterEdit | undefined => {
      const before = latestOf(path);
      if (before === null) return undefined;
      const after = applyFrontmatterOps(before, ops);
      if (after === before) return undefined;
      replaceText(after, path);
      return () => {
        if (propsRef.current.filePath !== path) return false;
        const now = latestText();
        const reverted = revertFrontmatterEdit(now, { before, after, ops });
        if (reverted === null) return false;
        if (reverted !== now) replaceText(reverted);
        // Without its block the note shows no panel: the keyboard goes back to the text.
        if (!frontmatterView(reverted, propsRef.current.settings).propertiesShown) editorRef.current?.focus();
        return true;
      };
    },
    [latestOf, latestText, replaceText],
  );
  const applyPanelOps = useCallback((ops: FrontmatterOp[]) => applyPropertyOps(ops, filePath), [applyPropertyOps, filePath]);

  // A property added where the panel is not shown yet (a note without frontmatter) is opened by
  // the panel that shows up with the new block.
  const addedProperty = useRef<{ path: string; key: string; undo: UndoFrontmatterEdit } | null>(null);
  const onSlashAddProperty = useCallback(() => {
    if (panelRef.current) {
      panelRef.current.addProperty();
      return;
    }
    const { parsed } = frontmatterView(latestText(), propsRef.current.settings).frontmatter;
    const key = freePropertyName(parsed);
    const undo = applyPropertyOps([{ type: "set", path: [key], value: "" }]);
    if (undo && frontmatterView(latestText(), propsRef.current.settings).propertiesShown) {
      addedProperty.current = { path: propsRef.current.filePath, key, undo };
    }
  }, [applyPropertyOps, latestText]);

  useEffect(() => {
    const added = addedProperty.current;
    if (!added) return;
    if (added.path !== filePath) addedProperty.current = null;
    else if (panelRef.current) {
      addedProperty.current = null;
      panelRef.current.openAddedProperty(added.key, added.undo);
    }
  });

  const onOpenPropertyUrl = useCallback((url: string) => {
    void openExternalUrl(url, hostApi.app.openExternal);
  }, []);

  const openRelative = useCallback(
    async (relPath: string) => {
      if (!linkFolder) return;
      const absolute = joinPath(linkFolder, relPath);
      // A file's path, with no fragment: a "#" in it is part of its name ("C# tips.md").
      if (MARKDOWN_FILE.test(absolute)) await propsRef.current.onOpenPath(absolute);
      else await hostApi.app.openPath(absolute);
    },
    [linkFolder],
  );

  /** Puts the cursor on the heading or block id a link names in this note; false when it names neither. */
  const jumpWithinNote = useCallback((target: string) => {
    const { heading, blockId } = parseWikilinkBody(target);
    const editor = editorRef.current;
    if (!editor) return false;
    if (blockId) return editor.scrollToBlockId(blockId);
    return heading ? editor.scrollToHeading(heading) : false;
  }, []);

  // A link to a heading or block id of another note ("[[Other#Part]]") opens that note, then puts
  // the cursor there once this workspace shows it in the editor (a few frames after the switch).
  const pendingJump = useRef<{ path: string; target: string } | null>(null);
  const editorTextRef = useRef(view.editorText);
  editorTextRef.current = view.editorText;
  useEffect(() => {
    const pending = pendingJump.current;
    if (!pending || pending.path !== filePath) return undefined;
    let frames = 0;
    let frame = 0;
    const attempt = () => {
      if (pendingJump.current !== pending) return;
      frames += 1;
      const shown = editorRef.current?.view?.state.doc.toString() === editorTextRef.current;
      if ((shown && jumpWithinNote(pending.target)) || frames > JUMP_WAIT_FRAMES) pendingJump.current = null;
      else frame = requestAnimationFrame(attempt);
    };
    frame = requestAnimationFrame(attempt);
    return () => cancelAnimationFrame(frame);
  }, [filePath, jumpWithinNote]);

  const onOpenWikilink = useCallback(
    (target: string) => {
      const trimmed = target.trim();
      if (!linkFolder || !notePath || !trimmed) return;
      // "[[#Heading]]" and "[[#^id]]" point into this note: no file to open, the cursor goes there.
      if (wikilinkNotePart(trimmed) === null) {
        jumpWithinNote(trimmed);
        return;
      }
      const file = linkedFile(notePath, trimmed);
      if (file) {
        void hostApi.app.openPath(joinPath(linkFolder, file.relPath)).catch(reportTo(`open the linked ${file.kind}`));
        return;
      }
      void hostApi.links
        .resolve(linkFolder, trimmed, notePath)
        .then((answer) => {
          if (!answer.relPath) return undefined;
          // A link to this very note with a heading or block id ("[[This note#Part]]") jumps within it.
          if (answer.relPath === notePath && jumpWithinNote(trimmed)) return undefined;
          const { heading, blockId } = parseWikilinkBody(trimmed);
          const path = joinPath(linkFolder, answer.relPath);
          pendingJump.current = (heading || blockId) && answer.relPath !== notePath && MARKDOWN_FILE.test(path) ? { path, target: trimmed } : null;
          return openRelative(answer.relPath);
        })
        .catch(reportTo("open the linked note"));
    },
    [linkFolder, notePath, openRelative, jumpWithinNote],
  );

  const onOpenNotePath = useCallback((relPath: string) => void openRelative(relPath).catch(reportTo("open the linked note")), [openRelative]);

  const onCreateWikilink = useCallback(
    (name: string) => {
      const note = newNoteForWikilink(linkFolder, name);
      if (!note || !linkFolder) return;
      void (async () => {
        // The list of notes was read when this note opened: a note another program made since then
        // is opened, not made again (which failed, and the link did nothing).
        const found = notePath ? await hostApi.links.resolve(linkFolder, name.trim(), notePath).catch(() => null) : null;
        if (found?.relPath) {
          await loadLinkTargets(linkFolder).catch(reportTo("list the notes links can point to"));
          onOpenWikilink(name);
          return;
        }
        await hostApi.files.createLinkedNote(note.path, note.text, linkFolder);
        await loadLinkTargets(linkFolder).catch(reportTo("list the notes links can point to"));
        await propsRef.current.onOpenPath(note.path);
      })().catch(reportTo("create the linked note"));
    },
    [linkFolder, notePath, loadLinkTargets, onOpenWikilink],
  );

  const onOpenMarkdownLink = useCallback((url: string) => {
    if (shouldOpenMarkdownLink(url)) void openExternalUrl(url, hostApi.app.openExternal);
  }, []);

  const resolveImageSrc = useCallback((src: string) => resolveImageSource(src, linkFolder, notePath), [linkFolder, notePath]);

  const onImportImageFiles = useCallback(
    (files: File[]) => {
      if (!linkFolder || !notePath || files.length === 0) return;
      const folder = joinPath(linkFolder, attachmentFolderOf(notePath));
      const style = attachmentLinkStyle(latestText());
      // Writing large images takes seconds: the links go only into the note they were pasted in.
      const pastedInto = filePath;
      void (async () => {
        const names: string[] = [];
        try {
          const links: string[] = [];
          // One after another, so the host's collision numbering sees each earlier file.
          for (const file of files) {
            const written = await hostApi.files.writeAttachment(folder, attachmentFileName(file), file);
            names.push(`assets/${written.fileName}`);
            links.push(attachmentLink(style, relativeLinkPath(notePath, `assets/${written.fileName}`), written.fileName));
          }
          // The editor is gone when the workspace closed, and shows another note after a switch.
          const editor = propsRef.current.filePath === pastedInto ? editorRef.current : null;
          const unlinked = !editor ? "the note is no longer shown" : editor.insertTextAtSelection(links.join("\n")) ? null : "the note cannot be edited";
          if (unlinked) propsRef.current.onNotice?.(`saved ${names.join(", ")}, but not linked: ${unlinked}`);
        } catch (error) {
          reportError("save the pasted image", error);
          const saved = names.length > 0 ? ` (${names.join(", ")} saved, not linked)` : "";
          propsRef.current.onNotice?.(`could not save the pasted image: ${messageOf(error)}${saved}`);
        }
      })();
    },
    [filePath, linkFolder, notePath, latestText],
  );

  const surfaceMode = view.livePreview ? "editor-mode-live-preview" : "editor-mode-source";
  const fullWidth = settings.fullWidth ? " editor-full-width" : "";
  return (
    <div className={`editor-workspace${fullWidth}`}>
      {view.propertiesShown && (
        // A failure in the properties keeps the note's text editable below them.
        <ErrorBoundary name="properties" block resetKey={filePath}>
          <PropertiesPanel
            // One panel per note: a row open in one note never shows over another.
            key={filePath}
            ref={panelRef}
            frontmatterDoc={view.frontmatter}
            mode={settings.propertiesInDocument}
            readOnly={readOnly}
            onApplyOps={applyPanelOps}
            onOpenUrl={onOpenPropertyUrl}
          />
        </ErrorBoundary>
      )}
      <div className={`editor-surface editor-host-wrap ${surfaceMode}${fullWidth}`}>
        <EditorHost
          ref={editorRef}
          documentKey={filePath}
          markdown={view.editorText}
          livePreview={view.livePreview}
          readOnly={readOnly}
          fontSize={settings.fontSize}
          fullWidth={settings.fullWidth}
          showLineNumbers={settings.showLineNumbers}
          gutter={settings.gutter}
          highlightActiveLine={settings.highlightActiveLine}
          markdownTablesFitWidth={settings.markdownTablesFitWidth}
          hideFrontmatterInLivePreview={view.frontmatterHidden}
          stripFrontmatter={view.frontmatterHidden}
          linkTargets={linkTargets}
          documentRelPath={notePath}
          embedPreviews={embedPreviews}
          onChange={onChange}
          onTypingConflict={props.onTypingConflict}
          onNotice={props.onNotice}
          onOpenWikilink={onOpenWikilink}
          onCreateWikilink={onCreateWikilink}
          onOpenMarkdownLink={onOpenMarkdownLink}
          onOpenNotePath={onOpenNotePath}
          resolveImageSrc={resolveImageSrc}
          onImportImageFiles={onImportImageFiles}
          // Offered only where it can act: frontmatter that is not valid YAML takes no property.
          onSlashAddProperty={view.frontmatter.parseError === null ? onSlashAddProperty : undefined}
          videoBackdropChrome={props.videoBackdropChrome ?? false}
          focusOnOpen
        />
      </div>
    </div>
  );
}

export default EditorWorkspace;
