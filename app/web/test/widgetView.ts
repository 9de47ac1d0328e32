// Editor views with the block widgets, for the widget suites: each mounted view is destroyed after
// its test.
import { markdown } from "@codemirror/lang-markdown";
import { forceParsing } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, vi } from "vitest";
import { markdownBaseLanguage } from "../editor/language/markdownBaseLanguage";
import { semanticRefreshEffect } from "../editor/theme/semanticRefresh";
import { blockWidgets, type BlockWidgetGetters } from "../editor/widgets/blockWidgets";

const mounted: EditorView[] = [];
afterEach(() => mounted.splice(0).forEach((view) => view.destroy()));

/** Keeps `view` to be destroyed after the current test. */
export function destroyAfterTest<T extends EditorView>(view: T): T {
  mounted.push(view);
  return view;
}

/** A view of `doc` with the block widgets, parsed to the end, the cursor at `anchor`. */
export function mountWidgetView(doc: string, anchor = doc.length, overrides: Partial<BlockWidgetGetters> = {}) {
  const getters: BlockWidgetGetters = {
    isReadOnly: () => false,
    imageGeneration: () => 0,
    fitTablesToWidth: () => false,
    resolveImageSrc: () => undefined,
    embedPreviews: () => undefined,
    onOpenMarkdownLink: vi.fn(),
    onOpenWikilink: vi.fn(),
    onNotice: vi.fn(),
    ...overrides,
  };
  const view = new EditorView({
    state: EditorState.create({ doc, selection: { anchor }, extensions: [markdown({ base: markdownBaseLanguage }), blockWidgets(semanticRefreshEffect, getters)] }),
    parent: document.body,
  });
  // A starved test worker gets time enough to finish the parse.
  forceParsing(view, doc.length, 20_000);
  return { view: destroyAfterTest(view), getters };
}
