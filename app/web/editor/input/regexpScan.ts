// One pass of a regular-expression search over a whole note, as the find panel's search makes it
// (the same cursor, so the same work). A worker runs it to learn whether a pattern finishes on a
// note in good time before the editor runs that pattern itself.

import { RegExpCursor } from "@codemirror/search";
import { Text } from "@codemirror/state";

export interface RegExpScanRequest {
  text: string;
  search: string;
  caseSensitive: boolean;
}

/** The number of matches of the request's pattern in its text. */
export function countRegExpMatches({ text, search, caseSensitive }: RegExpScanRequest): number {
  const doc = Text.of(text.split("\n"));
  const cursor = new RegExpCursor(doc, search, { ignoreCase: !caseSensitive }, 0, doc.length);
  let count = 0;
  while (!cursor.next().done) count += 1;
  return count;
}
