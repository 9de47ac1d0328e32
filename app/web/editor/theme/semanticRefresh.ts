// The effect every decoration source of the editor rebuilds on: dispatched after outside changes
// (new link targets, settings, a reloaded text) that the decorations cannot see in the document.

import { StateEffect, type Transaction } from "@codemirror/state";
import type { ViewUpdate } from "@codemirror/view";

export const semanticRefreshEffect = StateEffect.define<null>();

export function hasSemanticRefresh(update: ViewUpdate | Transaction | readonly Transaction[]): boolean {
  const transactions = Array.isArray(update) ? update : "transactions" in update ? update.transactions : [update];
  return (transactions as readonly Transaction[]).some((transaction) => transaction.effects.some((effect) => effect.is(semanticRefreshEffect)));
}
