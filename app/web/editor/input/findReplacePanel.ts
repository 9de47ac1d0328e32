// The find and replace panel under the editor: a find row (next, previous, all; match case,
// regexp, by word) and, unless the note is read-only, a replace row. Without the regexp option
// both fields are taken as typed: "\theta" or "C:\new" is no tab or line break. A regexp search
// runs only where its pattern was tried first (./regexpSearchGuard); the panel says when a pattern
// is not valid and when one was stopped for taking too long.

import { closeSearchPanel, getSearchQuery, search, SearchQuery, setSearchQuery } from "@codemirror/search";
import type { EditorState, Extension } from "@codemirror/state";
import { type EditorView, type Panel, runScopeHandlers, type ViewUpdate } from "@codemirror/view";
import { focusSelectedCell } from "../liveTables/liveTables";
import { libraryMatcherOf } from "./emptyMatches";
import { tableSafeReplacements } from "./tableReplace";
import {
  GuardedSearchQuery,
  guardedFindNext,
  guardedFindPrevious,
  guardedReplaceAll,
  guardedReplaceNext,
  guardedSelectMatches,
  regexpSearchGuard,
  regexpVerdict,
} from "./regexpSearchGuard";

let panelCount = 0;

function element<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Record<string, string>, ...children: (Node | string)[]) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

/**
 * The search extension with this panel; a query opened on a selection takes its text as it is,
 * and replacements keep the note's tables in shape.
 */
export const findReplaceSearch = (): Extension => [
  search({ top: false, createPanel: findReplacePanel, literal: true }),
  regexpSearchGuard(),
  tableSafeReplacements(),
];

/** What the panel says about the current regexp search, or "" when all is well. */
function regexpStatus(state: EditorState): string {
  const query = getSearchQuery(state);
  if (query.regexp && query.search !== "" && !query.valid) return state.phrase("Invalid regular expression");
  const verdict = regexpVerdict(state);
  if (verdict === "slow") return state.phrase("Regular expression too slow: search stopped");
  if (verdict === "failed") return state.phrase("Regular expression search failed");
  return "";
}

/** The most matches "all" selects: the search library selects none when there are more. */
const MAX_SELECTED_MATCHES = 1000;

/** Whether the state's query, where it runs, has more matches than "all" selects. */
function tooManyToSelect(state: EditorState): boolean {
  const query = getSearchQuery(state);
  const verdict = regexpVerdict(state);
  if (!query.valid || (verdict !== null && verdict !== "ok")) return false;
  return libraryMatcherOf(query).matchAll(state, MAX_SELECTED_MATCHES) === null;
}

/** The library's reading of "\n", "\r", "\t" and "\\" in a query that is not literal. */
const unquote = (text: string) => text.replace(/\\([nrt\\])/g, (_, ch: string) => (ch === "n" ? "\n" : ch === "r" ? "\r" : ch === "t" ? "\t" : "\\"));

/**
 * The field texts that find what `query` finds. A one-line field cannot hold a line break, so a
 * plain search across lines (a query opened on a selection of several lines) shows as the same
 * search written as a regexp.
 */
function shownQuery(query: SearchQuery): { search: string; regexp: boolean } {
  if (query.regexp) return { search: query.search, regexp: true };
  const text = query.literal ? query.search : unquote(query.search);
  if (!/[\r\n]/.test(text)) return { search: text, regexp: false };
  const pattern = text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&").replace(/\r/g, "\\r").replace(/\n/g, "\\n");
  return { search: pattern, regexp: true };
}

export function findReplacePanel(view: EditorView): Panel {
  panelCount += 1;
  const n = panelCount;
  const phrase = (text: string) => view.state.phrase(text);
  const readOnly = view.state.readOnly;
  const query = getSearchQuery(view.state);
  const shown = shownQuery(query);

  const field = (name: string, id: string, label: string, value: string) => {
    const input = element("input", {
      type: "text",
      class: "orvex-cm-search-input",
      id,
      name,
      placeholder: label,
      "aria-label": label,
      "main-field": name === "search" ? "true" : "false",
      form: "",
      autocomplete: "off",
      spellcheck: "false",
    });
    if (name !== "search") input.removeAttribute("main-field");
    input.value = value;
    return input;
  };
  const searchField = field("search", `orvex-search-query-${n}`, phrase("Find"), shown.search);
  const replaceField = field("replace", `orvex-search-replace-${n}`, phrase("Replace"), query.replace);
  const checkbox = (name: string, id: string, checked: boolean) => {
    const box = element("input", { type: "checkbox", name, id });
    box.checked = checked;
    return box;
  };
  const caseBox = checkbox("case", `orvex-search-case-${n}`, query.caseSensitive);
  const reBox = checkbox("re", `orvex-search-re-${n}`, shown.regexp);
  const wordBox = checkbox("word", `orvex-search-word-${n}`, query.wholeWord);

  const button = (name: string, text: string, run: () => void) => {
    const node = element("button", { type: "button", name, class: "orvex-cm-search-btn" }, phrase(text));
    node.addEventListener("click", run);
    return node;
  };
  const label = (box: HTMLInputElement, text: string) => element("label", { class: "orvex-cm-search-label" }, box, phrase(text));

  const fieldQuery = () =>
    new GuardedSearchQuery({
      search: searchField.value,
      caseSensitive: caseBox.checked,
      regexp: reBox.checked,
      wholeWord: wordBox.checked,
      replace: replaceField.value,
      literal: !reBox.checked,
    });
  const commit = () => {
    const next = fieldQuery();
    const current = getSearchQuery(view.state);
    if (!next.eq(current) || next.literal !== current.literal) view.dispatch({ effects: setSearchQuery.of(next) });
  };
  /** After a query was shown in another form than it came in, the view takes the form shown. */
  const commitLater = () =>
    queueMicrotask(() => {
      if (dom.isConnected) commit();
    });
  for (const input of [searchField, replaceField]) {
    input.addEventListener("change", commit);
    input.addEventListener("keyup", commit);
  }
  for (const box of [caseBox, reBox, wordBox]) box.addEventListener("change", commit);

  const status = element("span", { class: "orvex-cm-search-status", role: "status", "aria-live": "polite" });
  /** What the last button press could not do, said until the query, the note or the selection changes. */
  let notice = "";
  const showStatus = () => {
    const text = regexpStatus(view.state) || notice;
    if (status.textContent !== text) status.textContent = text;
    status.hidden = !text;
  };
  showStatus();

  const close = element("button", { type: "button", name: "close", class: "orvex-cm-search-close", "aria-label": phrase("close") }, "×");
  close.addEventListener("click", () => closeSearchPanel(view));

  const findRow = element(
    "div",
    { class: "orvex-cm-search-row orvex-cm-search-row-find" },
    searchField,
    element(
      "div",
      { class: "orvex-cm-search-actions" },
      button("next", "next", () => guardedFindNext(view)),
      button("prev", "previous", () => guardedFindPrevious(view)),
      button("select", "all", () => {
        if (guardedSelectMatches(view) || !tooManyToSelect(view.state)) return;
        notice = view.state.phrase("More than $ matches: too many to select", MAX_SELECTED_MATCHES.toLocaleString("en"));
        showStatus();
      }),
    ),
    element("div", { class: "orvex-cm-search-toggles" }, label(caseBox, "match case"), label(reBox, "regexp"), label(wordBox, "by word")),
    status,
  );

  const dom = element("div", { class: "cm-search orvex-cm-search-panel", role: "search" }, close, findRow);
  const replaceRow = element(
    "div",
    { class: "orvex-cm-search-row orvex-cm-search-row-replace" },
    replaceField,
    element(
      "div",
      { class: "orvex-cm-search-actions" },
      button("replace", "replace", () => guardedReplaceNext(view)),
      button("replaceAll", "replace all", () => guardedReplaceAll(view)),
    ),
  );
  /**
   * The replace row is there only while the note can be edited; a note that turns read-only with
   * the panel open (reading mode) loses it, so no button offers a replacement that cannot happen.
   */
  const showReplaceRow = (readOnly: boolean) => {
    dom.setAttribute("aria-label", readOnly ? phrase("Find") : `${phrase("Find")} / ${phrase("Replace")}`);
    if (!readOnly) {
      if (replaceRow.parentNode !== dom) dom.append(replaceRow);
      return;
    }
    if (replaceRow.contains(dom.ownerDocument.activeElement)) searchField.focus();
    replaceRow.remove();
  };
  showReplaceRow(readOnly);

  dom.addEventListener("keydown", (event) => {
    if (runScopeHandlers(view, event, "search-panel")) {
      event.preventDefault();
      return;
    }
    if (event.key !== "Enter") return;
    if (event.target === searchField) {
      event.preventDefault();
      commit();
      (event.shiftKey ? guardedFindPrevious : guardedFindNext)(view);
    } else if (event.target === replaceField) {
      event.preventDefault();
      commit();
      guardedReplaceNext(view);
    }
  });

  return {
    dom,
    top: false,
    mount() {
      searchField.select();
      commitLater();
    },
    destroy() {
      // Closing gives the keyboard back to the text at the match (the library focuses the editor);
      // a match in a drawn table is selected in its cell, where typing replaces it.
      queueMicrotask(() => {
        if (view.hasFocus) focusSelectedCell(view);
      });
    },
    update(update: ViewUpdate) {
      if (update.docChanged || update.selectionSet || getSearchQuery(update.state) !== getSearchQuery(update.startState)) notice = "";
      showStatus();
      if (update.state.readOnly !== update.startState.readOnly) showReplaceRow(update.state.readOnly);
      for (const tr of update.transactions) {
        for (const effect of tr.effects) {
          if (!effect.is(setSearchQuery)) continue;
          const next = effect.value;
          // The same query set again only redraws its matches; the fields may be ahead of it.
          if (next === getSearchQuery(tr.startState)) continue;
          const nextShown = shownQuery(next);
          if (next.eq(fieldQuery()) && nextShown.search === next.search) continue;
          searchField.value = nextShown.search;
          replaceField.value = next.replace;
          caseBox.checked = next.caseSensitive;
          reBox.checked = nextShown.regexp;
          wordBox.checked = next.wholeWord;
          commitLater();
        }
      }
    },
  };
}
