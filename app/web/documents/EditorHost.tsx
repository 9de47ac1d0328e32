// The editor's place in the workspace: a static rendering of the note paints first, the editor
// code loads behind it, and once the editor reports its view the preview fades out (once per
// workspace; later documents swap inside the editor).

import { forwardRef, lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import type { CodeMirrorMarkdownEditorHandle, CodeMirrorMarkdownEditorProps } from "../editor/CodeMirrorMarkdownEditor";
import { renderMarkdownToHtml, whenRenderLibrariesLoad } from "../editor/staticPreview";
import { preloadMarkdownEditor } from "./lazyLoads";
import { useLoaded } from "./useLoaded";
import { reportTo } from "../shell/errorSink";
import { markNotePainted, markStartup } from "../shell/platform";

const LazyCodeMirrorMarkdownEditor = lazy(preloadMarkdownEditor);

/**
 * The static preview shows only until the editor takes over, at the top of the note; a long note
 * renders its beginning only (cut at a blank line), so a 1 MB note never holds the editor back
 * while the whole text is rendered. Diagrams and math cost far more than text (each is drawn
 * synchronously, 50 diagrams and 500 formulas held the page for seconds): the beginning also ends
 * before the diagram or the "$" past these counts (a math fence counts as two "$").
 */
export const STATIC_PREVIEW_LIMIT = 30_000;
export const STATIC_PREVIEW_DIAGRAMS = 8;
export const STATIC_PREVIEW_DOLLARS = 200;

const COSTLY = /mermaid|\$|(?:```|~~~)[`~]*[ \t]*(?:math|latex|tex)/gi;

/** Where the first diagram or "$" beyond the preview's counts starts, before `end`; else `end`. */
function costlyEnd(markdown: string, end: number): number {
  let diagrams = 0;
  let dollars = 0;
  COSTLY.lastIndex = 0;
  for (let match = COSTLY.exec(markdown); match && match.index < end; match = COSTLY.exec(markdown)) {
    const found = match[0];
    if (found === "$") dollars += 1;
    else if (found.length === 7 && found.toLowerCase() === "mermaid") diagrams += 1;
    else dollars += 2;
    if (diagrams > STATIC_PREVIEW_DIAGRAMS || dollars > STATIC_PREVIEW_DOLLARS) return match.index;
  }
  return end;
}

export function staticPreviewText(markdown: string, limit = STATIC_PREVIEW_LIMIT): string {
  const end = costlyEnd(markdown, Math.min(markdown.length, limit));
  if (end >= markdown.length) return markdown;
  const cut = markdown.lastIndexOf("\n\n", end);
  return markdown.slice(0, cut > 0 ? cut : end);
}

export interface StaticMarkdownPreviewProps {
  documentKey: string;
  markdown: string;
  livePreview: boolean;
  fontSize: number;
  fullWidth: boolean;
  stripFrontmatter: boolean;
  fitTablesToWidth: boolean;
  resolveImageSrc?: (src: string) => string;
  visible: boolean;
  scrollerRef: RefObject<HTMLDivElement | null>;
}

export function StaticMarkdownPreview(props: StaticMarkdownPreviewProps) {
  const { documentKey, markdown, livePreview, fontSize, fullWidth, stripFrontmatter, fitTablesToWidth, resolveImageSrc, visible } = props;
  const lastHtml = useRef("");
  // Bumped when math or diagram libraries the shown text waited for have loaded.
  const [librariesLoaded, setLibrariesLoaded] = useState(0);
  const html = useMemo(() => {
    // Rendered only while shown; hidden, the last rendering stays.
    if (!visible) return lastHtml.current;
    const next =
      !livePreview || !markdown
        ? ""
        : renderMarkdownToHtml({ markdown: staticPreviewText(markdown), stripFrontmatter, resolveImageSrc, fitTablesToWidth });
    lastHtml.current = next;
    return next;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- librariesLoaded re-renders with the loaded libraries
  }, [visible, livePreview, markdown, stripFrontmatter, resolveImageSrc, fitTablesToWidth, librariesLoaded]);
  useEffect(() => {
    if (!visible || !livePreview || !markdown) return undefined;
    let live = true;
    whenRenderLibrariesLoad(staticPreviewText(markdown), () => {
      if (live) setLibrariesLoaded((count) => count + 1);
    });
    return () => {
      live = false;
    };
  }, [visible, livePreview, markdown]);

  // The note's first text is in the committed page: the host's stand-in for it can go.
  useEffect(() => {
    if (visible) markNotePainted();
  }, [visible]);

  return (
    <div
      className={`static-markdown-preview${visible ? "" : " static-markdown-preview--hidden"}`}
      aria-hidden={visible ? undefined : true}
      data-static-preview={documentKey}
    >
      <div
        ref={props.scrollerRef}
        className={`static-markdown-preview__scroller ${livePreview ? "static-markdown-preview__scroller--live" : "static-markdown-preview__scroller--source"}`}
        style={{ fontSize: `${fontSize}px` }}
      >
        {livePreview ? (
          <article
            className={`orvex-preview-prose static-markdown-preview__prose${fullWidth ? " static-markdown-preview__prose--full-width" : ""}`}
            dangerouslySetInnerHTML={{ __html: html }}
          />
        ) : (
          <pre className="static-markdown-preview__source">{staticPreviewText(markdown)}</pre>
        )}
      </div>
    </div>
  );
}

export type EditorHostProps = Omit<CodeMirrorMarkdownEditorProps, "onViewReady" | "getHandoffScrollTop"> & {
  stripFrontmatter: boolean;
};

export const EditorHost = forwardRef<CodeMirrorMarkdownEditorHandle, EditorHostProps>(function EditorHost(props, ref) {
  const { stripFrontmatter, ...editorProps } = props;
  const [ready, setReady] = useState(false);
  const [mounted, setMounted] = useState(false);
  const handedOff = useRef(false);
  const scrollerRef = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    void preloadMarkdownEditor().catch(reportTo("load the editor"));
  }, []);
  // The editor renders as soon as its code is in: through React's lazy loading it would wait up to
  // 300 ms more after the preview (React holds back what a suspended boundary then finds).
  const CodeMirrorMarkdownEditor = useLoaded(preloadMarkdownEditor, LazyCodeMirrorMarkdownEditor);

  // Until the first hand-off, a new document paints its static preview before the editor mounts.
  useEffect(() => {
    if (handedOff.current) return undefined;
    setReady(false);
    setMounted(false);
    const frame = requestAnimationFrame(() => setMounted(true));
    return () => cancelAnimationFrame(frame);
  }, [props.documentKey]);

  const onViewReady = useCallback(() => {
    markStartup("editor-ready");
    markNotePainted();
    handedOff.current = true;
    setReady(true);
  }, []);

  const getHandoffScrollTop = useCallback(() => (handedOff.current ? 0 : (scrollerRef.current?.scrollTop ?? 0)), []);

  return (
    <div className="editor-host editor-host--with-static-preview">
      <div className={`editor-cm-layer${ready ? " editor-cm-layer--ready" : ""}`}>
        {mounted && CodeMirrorMarkdownEditor && (
          <Suspense fallback={null}>
            <CodeMirrorMarkdownEditor ref={ref} {...editorProps} onViewReady={onViewReady} getHandoffScrollTop={getHandoffScrollTop} />
          </Suspense>
        )}
      </div>
      <StaticMarkdownPreview
        documentKey={props.documentKey}
        markdown={props.markdown}
        livePreview={props.livePreview}
        fontSize={props.fontSize}
        fullWidth={props.fullWidth}
        stripFrontmatter={stripFrontmatter}
        fitTablesToWidth={props.markdownTablesFitWidth ?? false}
        resolveImageSrc={props.resolveImageSrc}
        visible={!ready}
        scrollerRef={scrollerRef}
      />
    </div>
  );
});
