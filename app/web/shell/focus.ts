// Whether a view that just appeared may take the keyboard focus.

/** Nothing else holds the focus: the page itself has it, or something inside `container` does. */
export function focusIsFree(container: Element): boolean {
  const active = document.activeElement;
  return !active || active === document.body || active === document.documentElement || container.contains(active);
}
