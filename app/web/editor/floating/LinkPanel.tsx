// The link panel of the selection toolbar: type or paste a URL, or pick a note; confirming writes
// a markdown link over the selection.

import { FileText, Link2 } from "lucide-react";
import { type KeyboardEvent as ReactKeyboardEvent, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { cleanTargetPath, displayTargetPath, linkTargetKey, type LinkTarget, wikilinkCompletions } from "../markdownRendering/linkModel";

export interface LinkPanelProps {
  rootRef: RefObject<HTMLDivElement | null>;
  buttonRef: RefObject<HTMLButtonElement | null>;
  linkLabel: string;
  initialUrl: string;
  linkTargets: readonly LinkTarget[];
  /** `"escape"`: closed with Escape, the text takes the keyboard back; `"outside"`: a press elsewhere. */
  onRequestClose: (how: "escape" | "outside") => void;
  onConfirm: (url: string) => void;
}

const MAX_ENTRIES = 12;

/** A key an input method takes while it composes text (Enter chooses the text, Escape drops it). */
const composing = (event: KeyboardEvent) => event.isComposing || event.keyCode === 229;
const PATH_ESCAPES: Record<string, string> = { "%": "%25", "#": "%23", "|": "%7C" };
const ABSOLUTE = /^(?:https?:|mailto:|\.\/|\.\.\/|\/)/i;

/**
 * The destination for a chosen note: its path with "/" separators, relative when it is not
 * already. A path is no URL: each "%" in it is a character of the name, written "%25" so that
 * the link is read back as the same name, and so is a "#" ("%23"), which would start the URL's
 * fragment, and a "|" ("%7C"), which would end the cell of a table row holding the link.
 */
export function linkDestinationForEntry(targets: readonly LinkTarget[], entry: { target: string; detail?: string }): string | null {
  const key = linkTargetKey(entry.target);
  const matches = targets.filter((target) => linkTargetKey(target.name) === key);
  const chosen =
    matches.length > 1
      ? (matches.find((target) => displayTargetPath(target.relPath ?? "") === entry.detail || cleanTargetPath(target.relPath ?? "") === entry.detail) ?? matches[0])
      : matches[0];
  if (!chosen?.relPath) return null;
  const path = chosen.relPath.replace(/\\/g, "/").replace(/[%#|]/g, (char) => PATH_ESCAPES[char]!);
  return ABSOLUTE.test(path) ? path : `./${path}`;
}

/** Where the panel stands in the root: `top` under the link button, or `bottom` over it. */
export interface LinkPanelPlacement {
  left: number;
  top: number | null;
  bottom: number | null;
  maxHeight: number;
}

/** The room the field and a few listed notes take: with less under the button, the panel may go over it. */
const PANEL_ROOM = 200;
const MIN_PANEL_HEIGHT = 48;

/**
 * The panel's place for the link button's box and the root's (screen boxes). It opens 6 px under
 * the button, unless less than the room of a few entries is left there and more is left over the
 * button (the selection near the window's foot): then it ends 6 px over it. Either way it never
 * reaches past the root, its list scrolling instead: a panel hanging out of the root could not be
 * reached there, and typing in its field scrolled the whole editor to bring the field into sight.
 */
export function linkPanelPlacement(root: { left: number; top: number; width: number; height: number }, button: { left: number; top: number; bottom: number }): LinkPanelPlacement {
  const width = Math.min(352, root.width - 16);
  const left = Math.max(8, Math.min(button.left - root.left, root.width - width - 8));
  const top = button.bottom - root.top + 6;
  const roomBelow = root.height - top - 8;
  const roomAbove = button.top - root.top - 6 - 8;
  if (roomBelow < PANEL_ROOM && roomAbove > roomBelow) {
    return { left, top: null, bottom: root.height - (button.top - root.top) + 6, maxHeight: Math.max(MIN_PANEL_HEIGHT, roomAbove) };
  }
  return { left, top, bottom: null, maxHeight: Math.max(MIN_PANEL_HEIGHT, roomBelow) };
}

const samePlacement = (a: LinkPanelPlacement, b: LinkPanelPlacement) => a.left === b.left && a.top === b.top && a.bottom === b.bottom && a.maxHeight === b.maxHeight;

export function LinkPanel({ rootRef, buttonRef, linkLabel, initialUrl, linkTargets, onRequestClose, onConfirm }: LinkPanelProps) {
  const [query, setQuery] = useState(initialUrl);
  const [placement, setPlacement] = useState<LinkPanelPlacement | null>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => setQuery(initialUrl), [initialUrl]);

  const place = useCallback(() => {
    const root = rootRef.current;
    const button = buttonRef.current;
    if (!root || !button || !button.isConnected) return setPlacement(null);
    const next = linkPanelPlacement(root.getBoundingClientRect(), button.getBoundingClientRect());
    setPlacement((current) => (current && samePlacement(current, next) ? current : next));
  }, [rootRef, buttonRef]);

  // Placed under the link button before every paint: the toolbar moves with the text it is over
  // (scrolled, or placed again after a resize), and the panel goes along.
  useLayoutEffect(place);

  useLayoutEffect(() => {
    let frame = 0;
    const later = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(place);
    };
    const scroller = rootRef.current?.querySelector(".cm-scroller");
    scroller?.addEventListener("scroll", later);
    window.addEventListener("resize", later);
    return () => {
      cancelAnimationFrame(frame);
      scroller?.removeEventListener("scroll", later);
      window.removeEventListener("resize", later);
    };
  }, [rootRef, place]);

  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      // Only the field takes the focus: no container scrolls to show it.
      inputRef.current?.focus({ preventScroll: true });
      inputRef.current?.select();
    });
    return () => cancelAnimationFrame(frame);
  }, []);

  // Escape anywhere and a press outside the panel (and outside the link button) close it.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || composing(event)) return;
      event.preventDefault();
      event.stopPropagation();
      onRequestClose("escape");
    };
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && (panelRef.current?.contains(target) || buttonRef.current?.contains(target))) return;
      onRequestClose("outside");
    };
    window.addEventListener("keydown", onKey, true);
    document.addEventListener("pointerdown", onPointer, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      document.removeEventListener("pointerdown", onPointer, true);
    };
  }, [onRequestClose, buttonRef]);

  const entries = useMemo(
    () => wikilinkCompletions(linkTargets, query).filter((entry) => !entry.create).slice(0, MAX_ENTRIES),
    [linkTargets, query],
  );

  const confirm = (text: string) => {
    const url = text.trim();
    if (url) onConfirm(url);
  };

  // Tab and Shift-Tab go round the field and the listed notes: the panel floats over the text, and
  // the keyboard leaving it would land on whatever follows in the page (the title bar).
  const keepTabInside = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    const stops = Array.from(panelRef.current?.querySelectorAll<HTMLElement>("input, button") ?? []);
    if (stops.length < 2) return;
    const at = stops.indexOf(document.activeElement as HTMLElement);
    stops[(at + (event.shiftKey ? -1 : 1) + stops.length) % stops.length]?.focus();
  };

  if (!placement) return null;
  return (
    <div
      ref={panelRef}
      role="dialog"
      aria-label="Link"
      className="orvex-link-panel"
      style={{
        left: placement.left,
        ...(placement.top === null ? { bottom: placement.bottom ?? 0 } : { top: placement.top }),
        maxHeight: placement.maxHeight,
        width: "min(22rem, calc(100% - 16px))",
      }}
      onKeyDown={keepTabInside}
    >
      <div className="orvex-link-panel-header">
        {linkLabel && (
          <span className="orvex-link-panel-label">
            <Link2 aria-hidden="true" size={14} />
            <span className="orvex-link-panel-label-text">{linkLabel}</span>
          </span>
        )}
        <input
          ref={inputRef}
          className="orvex-link-panel-input"
          placeholder="Paste link or search pages"
          autoComplete="off"
          spellCheck={false}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !composing(event.nativeEvent)) {
              event.preventDefault();
              confirm(query);
            }
          }}
        />
      </div>
      {entries.length > 0 && (
        <div className="orvex-link-panel-list" role="listbox" aria-label={query.trim() ? "Pages" : "Recents"}>
          <div className="orvex-link-panel-heading">{query.trim() ? "Pages" : "Recents"}</div>
          {entries.map((entry) => (
            <button
              key={`${entry.target}\u0000${entry.detail ?? ""}`}
              type="button"
              role="option"
              aria-selected={false}
              className="orvex-link-panel-entry"
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => confirm(linkDestinationForEntry(linkTargets, entry) ?? query)}
            >
              <FileText aria-hidden="true" size={14} />
              <span className="orvex-link-panel-name">{entry.label}</span>
              {entry.detail && <span className="orvex-link-panel-detail">{entry.detail}</span>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
