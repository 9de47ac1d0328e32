import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { hasSemanticRefresh, semanticRefreshEffect } from "./semanticRefresh";

describe("semanticRefreshEffect", () => {
  it("is seen on the transaction that carries it and on no other", () => {
    const state = EditorState.create({ doc: "a" });
    const refresh = state.update({ effects: semanticRefreshEffect.of(null) });
    const edit = state.update({ changes: { from: 1, insert: "b" } });
    expect(hasSemanticRefresh(refresh)).toBe(true);
    expect(hasSemanticRefresh(edit)).toBe(false);
    expect(hasSemanticRefresh([edit, refresh])).toBe(true);
  });
});
