// Fractions stacked in one another's numerators are drawn by WebKit in time that doubles with
// each level: it lays out a fraction's numerator twice, in KaTeX's HTML and in MathML alike
// (measured in the program: 17 levels of a formula held the page for half a second, 20 levels of
// raw MathML for three seconds, 30 for hours). Stacked in denominators, as continued fractions
// are, they cost no more than other nesting. Widgets do not draw what stacks deeper than the limit.

/** How many fractions may stack in one another's numerators in what a widget draws. */
export const MATH_NUMERATOR_DEPTH_LIMIT = 10;

/**
 * The deepest stack of fractions in one another's numerators in the MathML under `root` (an
 * mfrac's first child is its numerator): 1 for a/b, 2 for (a/b)/c, 1 for a/(b/c).
 */
export function numeratorDepth(root: ParentNode): number {
  let deepest = 0;
  const pending: [Element, number][] = [];
  for (const child of root.children) pending.push([child, 0]);
  while (pending.length > 0) {
    const [element, depth] = pending.pop()!;
    const fraction = element.localName === "mfrac";
    if (fraction) deepest = Math.max(deepest, depth + 1);
    let first = true;
    for (const child of element.children) {
      pending.push([child, fraction && first ? depth + 1 : depth]);
      first = false;
    }
  }
  return deepest;
}

/** Whether what is under `root` stacks fractions in numerators deeper than the limit. */
export function fractionsTooDeep(root: ParentNode): boolean {
  // A stack needs as many fractions as it is deep: most content holds too few to look further.
  return root.querySelectorAll("mfrac").length > MATH_NUMERATOR_DEPTH_LIMIT && numeratorDepth(root) > MATH_NUMERATOR_DEPTH_LIMIT;
}
