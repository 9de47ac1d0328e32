// Regular-expression searches that cannot freeze the window. A pattern such as "(a+)+$" backtracks
// for minutes on a long line of "a"s, and the search library runs its pattern on the page's one
// thread (highlighting at every update, finding, replacing). So a regexp query runs in the editor
// only on a note it has been tried on first: a worker searches the whole note with it, and when
// the worker does not finish within its budget it is ended and the query stays inert for that
// note (the panel says so). Until the worker has answered, the query finds and highlights
// nothing; the panel's commands wait for the answer. Plain-text searches run as they always did.

import {
  findNext,
  findPrevious,
  getSearchQuery,
  replaceAll,
  replaceNext,
  SearchQuery,
  searchPanelOpen,
  selectMatches,
  setSearchQuery,
} from "@codemirror/search";
import { EditorState, type Extension, type Text } from "@codemirror/state";
import { type Command, type EditorView, type KeyBinding, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { findNextPastEmpty, findPreviousPastEmpty, replaceNextPastEmpty } from "./emptyMatches";
import { countRegExpMatches, type RegExpScanRequest } from "./regexpScan";

export type RegExpVerdict = "pending" | "ok" | "slow" | "failed";
type Decided = Exclude<RegExpVerdict, "pending">;

/** Tries a pattern on a whole note within `budgetMs`: done ("ok"), stopped ("slow") or unable to run ("failed"). */
export type RegExpScanner = (request: RegExpScanRequest, budgetMs: number) => Promise<Decided>;

/**
 * The time a pattern gets to search a whole note: enough for any ordinary pattern on a large note;
 * a pattern that takes longer would freeze the window for as long at each search in the editor.
 */
export function regexpScanBudgetMs(noteLength: number): number {
  return 250 + (noteLength / 1e6) * 100;
}

/** How long a worker may take to start before regexp searches are given up as failed. */
const WORKER_START_MS = 10_000;

// Verdicts by note text (the document object, so an edit starts afresh) and pattern.
const verdicts = new WeakMap<Text, Map<string, RegExpVerdict>>();
const patternKey = (query: SearchQuery) => `${query.caseSensitive ? "case" : "nocase"}:${query.search}`;

function verdictFor(doc: Text, query: SearchQuery): RegExpVerdict {
  return verdicts.get(doc)?.get(patternKey(query)) ?? "pending";
}

function setVerdict(doc: Text, query: SearchQuery, verdict: RegExpVerdict) {
  let byPattern = verdicts.get(doc);
  if (!byPattern) verdicts.set(doc, (byPattern = new Map()));
  byPattern.set(patternKey(query), verdict);
}

/** The verdict on the state's regexp query for its note, or null for a plain or invalid query. */
export function regexpVerdict(state: EditorState): RegExpVerdict | null {
  const query = getSearchQuery(state);
  return query.regexp && query.valid ? verdictFor(state.doc, query) : null;
}

// The search library keeps, for each query, the matcher that its `create` returns (an internal
// method, stable across the library's 6.x releases); ours wraps the library's regexp matcher.
interface Match {
  from: number;
  to: number;
}
interface Matcher {
  spec: SearchQuery;
  nextMatch(state: EditorState, curFrom: number, curTo: number): Match | null;
  prevMatch(state: EditorState, curFrom: number, curTo: number): Match | null;
  getReplacement(result: Match): string;
  matchAll(state: EditorState, limit: number): readonly Match[] | null;
  highlight(state: EditorState, from: number, to: number, add: (from: number, to: number) => void): void;
}
const libraryMatcher = (SearchQuery.prototype as unknown as { create(this: SearchQuery): Matcher }).create;

/** The library's matcher, used only on notes the query's pattern has been tried on. */
class GuardedRegExpMatcher implements Matcher {
  constructor(
    readonly spec: SearchQuery,
    private readonly inner: Matcher,
  ) {}
  private cleared(state: EditorState) {
    return verdictFor(state.doc, this.spec) === "ok";
  }
  nextMatch(state: EditorState, curFrom: number, curTo: number) {
    return this.cleared(state) ? this.inner.nextMatch(state, curFrom, curTo) : null;
  }
  prevMatch(state: EditorState, curFrom: number, curTo: number) {
    return this.cleared(state) ? this.inner.prevMatch(state, curFrom, curTo) : null;
  }
  getReplacement(result: Match) {
    return this.inner.getReplacement(result);
  }
  matchAll(state: EditorState, limit: number) {
    return this.cleared(state) ? this.inner.matchAll(state, limit) : [];
  }
  highlight(state: EditorState, from: number, to: number, add: (from: number, to: number) => void) {
    if (this.cleared(state)) this.inner.highlight(state, from, to, add);
  }
}

/** A search query whose regexp form runs only where its pattern was tried first. */
export class GuardedSearchQuery extends SearchQuery {
  create(): Matcher {
    const inner = libraryMatcher.call(this);
    return this.regexp ? new GuardedRegExpMatcher(this, inner) : inner;
  }
}

const guarded = (query: SearchQuery) =>
  query instanceof GuardedSearchQuery
    ? query
    : new GuardedSearchQuery({
        search: query.search,
        caseSensitive: query.caseSensitive,
        literal: query.literal,
        regexp: query.regexp,
        wholeWord: query.wholeWord,
        replace: query.replace,
        test: query.test,
      });

/** Queries set by the library itself (the panel opened on a selection) become guarded ones too. */
const guardSetQueries = EditorState.transactionExtender.of((tr) => {
  const effects = tr.effects.filter((effect) => effect.is(setSearchQuery) && effect.value.regexp && !(effect.value instanceof GuardedSearchQuery));
  return effects.length ? { effects: effects.map((effect) => setSearchQuery.of(guarded(effect.value as SearchQuery))) } : null;
});

// Commands waiting for a verdict, by view.
const waiting = new WeakMap<EditorView, (() => void)[]>();

/**
 * `command` once the state's regexp query has its verdict for the current note: at once for a
 * plain query or a cleared one; after the worker's answer while it is pending; never for a
 * pattern that was too slow (the panel says so). Answers whether it ran or will run.
 */
export function afterRegExpVerdict(command: Command): Command {
  const guardedCommand: Command = (view) => {
    const verdict = regexpVerdict(view.state);
    if (verdict === null || verdict === "ok") return command(view);
    if (verdict !== "pending") return false;
    const list = waiting.get(view) ?? [];
    list.push(() => guardedCommand(view));
    waiting.set(view, list);
    view.plugin(regexpTrials)?.start();
    return true;
  };
  return guardedCommand;
}

export const guardedFindNext = afterRegExpVerdict(findNextPastEmpty);
export const guardedFindPrevious = afterRegExpVerdict(findPreviousPastEmpty);
export const guardedSelectMatches = afterRegExpVerdict(selectMatches);
export const guardedReplaceNext = afterRegExpVerdict(replaceNextPastEmpty);
export const guardedReplaceAll = afterRegExpVerdict(replaceAll);

const GUARDED = new Map<Command, Command>([
  [findNext, guardedFindNext],
  [findPrevious, guardedFindPrevious],
  [selectMatches, guardedSelectMatches],
  [replaceNext, guardedReplaceNext],
  [replaceAll, guardedReplaceAll],
]);

/** A key binding of the search library with its search commands waiting for verdicts. */
export function guardSearchBinding(binding: KeyBinding): KeyBinding {
  const swap = (command: Command | undefined) => (command && GUARDED.get(command)) ?? command;
  return { ...binding, run: swap(binding.run), shift: swap(binding.shift) };
}

let scanner: RegExpScanner | null = null;

/** Replaces the scanner (tests); null restores the default. */
export function setRegExpScanner(next: RegExpScanner | null) {
  scanner = next;
}

function currentScanner(): RegExpScanner {
  scanner ??= typeof Worker === "function" ? workerScanner() : inPageScanner;
  return scanner;
}

// Only the unit-test environment has no workers; there the pattern is tried on the page.
const inPageScanner: RegExpScanner = async (request) => {
  countRegExpMatches(request);
  return "ok";
};

/** Tries patterns in one worker at a time; a worker that runs over its budget is ended. */
function workerScanner(): RegExpScanner {
  let worker: Promise<Worker | null> | null = null;
  let queue: Promise<unknown> = Promise.resolve();
  const startWorker = () =>
    new Promise<Worker | null>((resolve) => {
      let started: Worker;
      try {
        started = new Worker(new URL("./regexpScan.worker.ts", import.meta.url), { type: "module" });
      } catch {
        resolve(null);
        return;
      }
      const fail = () => {
        clearTimeout(timer);
        started.terminate();
        resolve(null);
      };
      const timer = setTimeout(fail, WORKER_START_MS);
      started.onerror = fail;
      started.onmessage = (event: MessageEvent<{ ready?: boolean }>) => {
        if (!event.data?.ready) return;
        clearTimeout(timer);
        resolve(started);
      };
    });
  const scan = async (request: RegExpScanRequest, budgetMs: number): Promise<Decided> => {
    const running = await (worker ??= startWorker());
    if (!running) {
      worker = null;
      return "failed";
    }
    return new Promise<Decided>((resolve) => {
      const end = (verdict: Decided) => {
        clearTimeout(timer);
        if (verdict !== "ok") {
          running.terminate();
          worker = null;
        }
        resolve(verdict);
      };
      const timer = setTimeout(() => end("slow"), budgetMs);
      running.onerror = () => end("failed");
      running.onmessage = (event: MessageEvent<{ ok: boolean }>) => end(event.data.ok ? "ok" : "failed");
      running.postMessage(request);
    });
  };
  return (request, budgetMs) => {
    const result = queue.then(() => scan(request, budgetMs));
    queue = result.catch(() => undefined);
    return result;
  };
}

/**
 * Tries the state's regexp query on the current note while the panel is open (or a command
 * waits), one trial at a time, always on the latest note; each verdict redraws the matches.
 */
const regexpTrials = ViewPlugin.fromClass(
  class {
    private running = false;
    private destroyed = false;
    constructor(private readonly view: EditorView) {
      this.start();
    }
    update(update: ViewUpdate) {
      if (update.docChanged || getSearchQuery(update.state) !== getSearchQuery(update.startState) || searchPanelOpen(update.state) !== searchPanelOpen(update.startState)) {
        this.start();
      }
    }
    start() {
      if (!this.running) void this.run();
    }
    private wanted(state: EditorState) {
      return searchPanelOpen(state) || (waiting.get(this.view)?.length ?? 0) > 0;
    }
    private async run() {
      this.running = true;
      try {
        for (;;) {
          const { state } = this.view;
          const query = getSearchQuery(state);
          if (this.destroyed || regexpVerdict(state) !== "pending" || !this.wanted(state)) break;
          const verdict = await currentScanner()(
            { text: state.doc.toString(), search: query.search, caseSensitive: query.caseSensitive },
            regexpScanBudgetMs(state.doc.length),
          );
          setVerdict(state.doc, query, verdict);
          if (this.destroyed) break;
          const now = getSearchQuery(this.view.state);
          if (this.view.state.doc === state.doc && now.regexp && patternKey(now) === patternKey(query)) {
            // A new search state makes the library draw the matches again; the panel shows the verdict.
            this.view.dispatch({ effects: setSearchQuery.of(now) });
          }
        }
      } finally {
        this.running = false;
      }
      const ready = waiting.get(this.view);
      if (!ready?.length || this.destroyed || regexpVerdict(this.view.state) === "pending") return;
      waiting.delete(this.view);
      for (const command of ready) command();
    }
    destroy() {
      this.destroyed = true;
      waiting.delete(this.view);
    }
  },
);

/** The guard's parts for the editor: queries set by the library guarded, and the trials. */
export const regexpSearchGuard = (): Extension => [guardSetQueries, regexpTrials];
