// Stepping over empty matches. A regexp such as "^", "$", "\b" or "a*" matches the empty text, and
// a match found there is a bare cursor. The search library looks for the next match from the
// cursor on, so it found the same empty match again: Enter in the find field stayed where it
// was, and "replace" put its text in the same place at every press. Here the next match after an
// empty one starts a character further on (or, at the note's end, at its start), an empty
// match right where the previous match ends is passed over, as "replace all" does, and "find
// previous" goes back past an empty match at the selection's start.

import { findNext, findPrevious, getSearchQuery, replaceNext, SearchQuery } from "@codemirror/search";
import { EditorSelection, type EditorState } from "@codemirror/state";
import { type Command, EditorView } from "@codemirror/view";

export interface Match {
  from: number;
  to: number;
}

/** The part of the search library's matcher used here (the internal `create` of a query, stable across its 6.x releases). */
export interface LibraryMatcher {
  nextMatch(state: EditorState, curFrom: number, curTo: number): Match | null;
  prevMatch(state: EditorState, curFrom: number, curTo: number): Match | null;
  /** Every match, or null when there are more than `limit`. */
  matchAll(state: EditorState, limit: number): readonly Match[] | null;
  /** The matches near from..to (the library looks a little before and after). */
  highlight(state: EditorState, from: number, to: number, add: (from: number, to: number) => void): void;
}

/** The search library's own matcher for `query`. */
export const libraryMatcherOf = (query: SearchQuery): LibraryMatcher =>
  (SearchQuery.prototype as unknown as { create(this: SearchQuery): LibraryMatcher }).create.call(query);

/** The state's regexp query when it matches the empty text at `pos`, else null. */
function emptyMatchAt(state: EditorState, pos: number): SearchQuery | null {
  const query = getSearchQuery(state);
  if (!query.regexp || !query.valid) return null;
  const match = libraryMatcherOf(query).nextMatch(state, pos, pos);
  return match && match.from === pos && match.to === pos ? query : null;
}

/** The length of the character at `pos` (two for one written as a surrogate pair). */
function charLength(state: EditorState, pos: number): number {
  const code = state.doc.sliceString(pos, pos + 2).codePointAt(0) ?? 0;
  return code > 0xffff ? 2 : 1;
}

/** The first match of `query` after the empty one at `pos`, wrapping past the note's end. */
function matchAfterEmpty(state: EditorState, query: SearchQuery, pos: number): Match | null {
  const matcher = libraryMatcherOf(query);
  return pos < state.doc.length ? matcher.nextMatch(state, pos, pos + charLength(state, pos)) : matcher.nextMatch(state, 0, 0);
}

/** Selects `match` and scrolls to it, as the library's "find next" does. */
function selectMatch(view: EditorView, match: Match) {
  const selection = EditorSelection.single(match.from, match.to);
  view.dispatch({ selection, effects: EditorView.scrollIntoView(selection.main), userEvent: "select.search" });
}

/** "Find next" that moves on from an empty match at the cursor or right after the selected match. */
export const findNextPastEmpty: Command = (view) => {
  const { to } = view.state.selection.main;
  const query = emptyMatchAt(view.state, to);
  if (!query) return findNext(view);
  const match = matchAfterEmpty(view.state, query, to);
  if (!match) return false;
  selectMatch(view, match);
  return true;
};

/**
 * "Replace" that moves on after replacing: the library selects the next match from where the
 * replaced one was, and an empty match there (the replaced one itself, now before the text put
 * there, or the empty text right after a replaced "aaa" of "a*") would be replaced next.
 */
export const replaceNextPastEmpty: Command = (view) => {
  const before = view.state;
  const { main } = before.selection;
  if (!replaceNext(view)) return false;
  const after = view.state;
  if (after.doc === before.doc) return true;
  // Where the replacement ends: the search goes on from there.
  const pos = main.to + after.doc.length - before.doc.length;
  const { main: now } = after.selection;
  if (!now.empty || (now.head !== pos && now.head !== main.from)) return true;
  const query = emptyMatchAt(after, pos);
  const match = query ? matchAfterEmpty(after, query, pos) : libraryMatcherOf(getSearchQuery(after)).nextMatch(after, pos, pos);
  if (match) selectMatch(view, match);
  return true;
};

/** How many lines back "find previous" looks for a match before an empty one, line by line. */
const PREVIOUS_LINES = 2000;

/**
 * The last match on line `number` that starts before `before`. The library reads the text up
 * to the cursor only, where "$" or "\b" also match at the cut: here each line is read whole.
 */
function lastMatchOnLine(state: EditorState, matcher: LibraryMatcher, number: number, before: number): Match | null {
  const line = state.doc.line(number);
  let last: Match | null = null;
  matcher.highlight(state, line.from, line.to, (from, to) => {
    if (from >= line.from && from <= line.to && from < before && (!last || from >= last.from)) last = { from, to };
  });
  return last;
}

/**
 * "Find previous" that moves on from an empty match at the selection's start: the library found
 * that same match again (or one made up where it cut the text at the cursor).
 */
export const findPreviousPastEmpty: Command = (view) => {
  const { state } = view;
  const { from, to } = state.selection.main;
  const query = getSearchQuery(state);
  if (!query.regexp || !query.valid) return findPrevious(view);
  const matcher = libraryMatcherOf(query);
  const found = matcher.prevMatch(state, from, to);
  if (!found || found.from !== found.to || found.from !== from) return findPrevious(view);
  const first = state.doc.lineAt(from).number;
  for (let number = first; number >= 1 && first - number < PREVIOUS_LINES; number -= 1) {
    const match = lastMatchOnLine(state, matcher, number, from);
    if (match) {
      selectMatch(view, match);
      return true;
    }
  }
  // None before it: round to the last match of the note, unless that is this one.
  const lastLine = state.doc.lines;
  for (let number = lastLine; number >= first && lastLine - number < PREVIOUS_LINES; number -= 1) {
    const match = lastMatchOnLine(state, matcher, number, Infinity);
    if (match && (number > first || match.from > from)) {
      selectMatch(view, match);
      return true;
    }
  }
  return false;
};
