// The slash menu, the selection toolbar and the link panel of one markdown editor, drawn over the
// editor's root element. Their state is derived from the view after every update the store reports.

import {
  Bold,
  Code,
  FileText,
  Heading1,
  Heading2,
  Heading3,
  Highlighter,
  Italic,
  Link2,
  List,
  ListOrdered,
  ListPlus,
  ListTodo,
  Lightbulb,
  Minus,
  PanelsTopLeft,
  Quote,
  Sigma,
  SquareCode,
  Strikethrough,
  Table2,
  TriangleAlert,
  BadgeAlert,
  Type,
  Check,
  type LucideIcon,
} from "lucide-react";
import { Fragment, useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { Command, CommandGroup, CommandItem, CommandList, CommandSeparator, DropdownMenu, DropdownMenuContent, DropdownMenuGroup, DropdownMenuItem, DropdownMenuLabel, DropdownMenuSeparator, DropdownMenuTrigger } from "../../shell/ui";
import type { EditorView } from "@codemirror/view";
import { focusTableCellAt } from "../liveTables/liveTables";
import type { LinkTarget } from "../markdownRendering/linkModel";
import { semanticRefreshEffect } from "../theme/semanticRefresh";
import type { FloatingStore } from "./floatingStore";
import {
  activeFormats,
  detectBlockKind,
  insertMarkdownLink,
  insideCode,
  insideFrontmatter,
  markdownLinkAround,
  ownUndoStep,
  selectionToolbarAllowed,
  toggleBold,
  toggleHighlight,
  toggleInlineCode,
  toggleItalic,
  toggleMath,
  toggleStrikethrough,
  turnIntoBlock,
  type ActiveFormats,
  type BlockKind,
} from "./formatting";
import { LinkPanel } from "./LinkPanel";
import { applySlashCommand, rankSlashCommands, SLASH_SECTIONS, slashTriggerAt, type RankedSlashCommand, type SlashTrigger } from "./slashCommands";
import "./floating.css";

export interface EditorFloatingPartsProps {
  store: FloatingStore;
  rootRef: RefObject<HTMLDivElement | null>;
  livePreview: boolean;
  readOnly: boolean;
  linkTargets: readonly LinkTarget[];
  onSlashAddProperty?: () => void;
}

const SLASH_ICONS: Record<string, LucideIcon> = {
  "heading-1": Heading1,
  "heading-2": Heading2,
  "heading-3": Heading3,
  blockquote: Quote,
  "code-block": SquareCode,
  divider: Minus,
  table: Table2,
  "bullet-list": List,
  "numbered-list": ListOrdered,
  "task-list": ListTodo,
  "callout-note": FileText,
  "callout-tip": Lightbulb,
  "callout-warning": TriangleAlert,
  "callout-important": BadgeAlert,
  wikilink: Link2,
  "embed-note": PanelsTopLeft,
  "add-property": ListPlus,
};

const BLOCK_KINDS: { kind: BlockKind; label: string; icon: LucideIcon }[] = [
  { kind: "paragraph", label: "Text", icon: Type },
  { kind: 1, label: "Heading 1", icon: Heading1 },
  { kind: 2, label: "Heading 2", icon: Heading2 },
  { kind: 3, label: "Heading 3", icon: Heading3 },
  { kind: "bullet", label: "Bulleted list", icon: List },
  { kind: "numbered", label: "Numbered list", icon: ListOrdered },
  { kind: "task", label: "Task list", icon: ListTodo },
  { kind: "quote", label: "Quote", icon: Quote },
];

const FORMAT_BUTTONS: { id: keyof ActiveFormats; label: string; icon: LucideIcon }[] = [
  { id: "bold", label: "Bold", icon: Bold },
  { id: "italic", label: "Italic", icon: Italic },
  { id: "strikethrough", label: "Strikethrough", icon: Strikethrough },
  { id: "code", label: "Inline code", icon: Code },
  { id: "link", label: "Link", icon: Link2 },
  { id: "highlight", label: "Highlight", icon: Highlighter },
  { id: "math", label: "Math", icon: Sigma },
];

interface SlashAnchor {
  left: number;
  top: number;
  width: number;
  maxHeight: number;
  /** Opened above its line: the distance from the root's bottom to where a full menu ends. */
  bottom: number | null;
}

interface SlashState {
  trigger: SlashTrigger;
  options: RankedSlashCommand[];
  anchor: SlashAnchor;
}

interface ToolbarState {
  left: number;
  top: number;
  active: ActiveFormats;
  turnInto: { detected: BlockKind; ambiguous: boolean };
}

interface LinkState {
  from: number;
  to: number;
  label: string;
  /** The label of an existing link, written back as it stands. */
  labelMarkdown?: string;
  title?: string | null;
  initialUrl: string;
}

const TOOLBAR_WIDTH = 260;
const TOOLBAR_HEIGHT = 40;
const KEEP_FOCUS_SLOTS = ["dropdown-menu-content", "dropdown-menu-positioner", "dropdown-menu-trigger", "popover-content", "popover-trigger", "dialog-content", "dialog-overlay"];

/** The screen box of a position; null when it cannot be measured (a failure stays in this feature). */
function boxAt(view: EditorView, pos: number) {
  try {
    return view.coordsAtPos(pos);
  } catch {
    return null;
  }
}

/** Scrolls the command list holding `item` just enough to show it, and nothing else. */
function keepInList(item: Element) {
  const list = item.closest('[data-slot="command-list"]');
  if (!list) return;
  const box = item.getBoundingClientRect();
  const shown = list.getBoundingClientRect();
  if (box.top < shown.top) list.scrollTop -= shown.top - box.top;
  else if (box.bottom > shown.bottom) list.scrollTop += box.bottom - shown.bottom;
}

function slashAnchor(root: DOMRect, box: { left: number; top: number; bottom: number }): SlashAnchor {
  const width = Math.min(352, Math.max(180, root.width - 16));
  const left = Math.max(8, Math.min(box.left - root.left, root.width - width - 8));
  const below = box.bottom - root.top + 8;
  const roomBelow = root.height - below - 12;
  const roomAbove = box.top - root.top - 12;
  const above = roomBelow < 180 && roomAbove > roomBelow;
  const maxHeight = Math.max(160, Math.min(320, above ? roomAbove : roomBelow));
  const top = above ? Math.max(8, box.top - root.top - maxHeight - 8) : Math.max(8, below);
  // Above its line the menu hangs from where a full one ends: a short list (one matching command)
  // sits right over the line instead of leaving the height of the full list between them.
  return { left, top, width, maxHeight, bottom: above ? root.height - top - maxHeight : null };
}

export function EditorFloatingParts({ store, rootRef, livePreview, readOnly, linkTargets, onSlashAddProperty }: EditorFloatingPartsProps) {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const unsubscribe = store.subscribe(() => setVersion((n) => n + 1));
    return () => {
      unsubscribe();
    };
  }, [store]);

  const dismissedKey = useRef<string | null>(null);
  const [activeId, setActiveId] = useState<string | null>(null);
  const [slash, setSlash] = useState<SlashState | null>(null);
  const [toolbar, setToolbar] = useState<ToolbarState | null>(null);
  const [link, setLink] = useState<LinkState | null>(null);
  const linkButtonRef = useRef<HTMLButtonElement>(null);
  const lastKey = useRef<string | null>(null);

  // Re-evaluated after every reported update.
  useLayoutEffect(() => {
    const view = store.view;
    const root = rootRef.current;
    let nextSlash: SlashState | null = null;
    const found = view && livePreview && !readOnly ? slashTriggerAt(view.state) : null;
    // In a code block "/" is text: a path or an endpoint typed there must not turn into a block.
    // Nor does a block belong in the frontmatter's YAML (shown in the text when it does not parse).
    const trigger = found && view && !insideCode(view.state, found.queryTo) && !insideFrontmatter(view.state, found.lineFrom) ? found : null;
    if (!trigger) dismissedKey.current = null;
    else if (dismissedKey.current !== null && dismissedKey.current !== trigger.key) dismissedKey.current = null;
    if (view && root && trigger && dismissedKey.current === null) {
      const options = rankSlashCommands(trigger.query, { includeAddProperty: !!onSlashAddProperty });
      const box = boxAt(view, trigger.slashPos) ?? boxAt(view, trigger.queryTo);
      if (options.length > 0 && box) nextSlash = { trigger, options, anchor: slashAnchor(root.getBoundingClientRect(), box) };
    }
    setSlash(nextSlash);
    setActiveId((current) => {
      if (!nextSlash) return null;
      const kept = lastKey.current === nextSlash.trigger.key && nextSlash.options.some((option) => option.id === current);
      return kept ? current : nextSlash.options[0]!.id;
    });
    lastKey.current = nextSlash?.trigger.key ?? null;

    let nextToolbar: ToolbarState | null = null;
    if (view && root && !readOnly && !trigger && selectionToolbarAllowed(view.state)) {
      const { from, to } = view.state.selection.main;
      const start = boxAt(view, from);
      const end = boxAt(view, to);
      if (start && end) {
        const rootBox = root.getBoundingClientRect();
        const box = { left: Math.min(start.left, end.left), right: Math.max(start.right, end.right), top: Math.min(start.top, end.top), bottom: Math.max(start.bottom, end.bottom) };
        const centre = (box.left + box.right) / 2;
        const left = Math.max(8, Math.min(centre - rootBox.left - TOOLBAR_WIDTH / 2, rootBox.width - TOOLBAR_WIDTH - 8));
        const above = box.top - rootBox.top - TOOLBAR_HEIGHT - 6;
        const top = above >= 8 ? above : Math.max(8, box.bottom - rootBox.top + 6);
        nextToolbar = { left, top, active: activeFormats(view.state), turnInto: detectBlockKind(view.state) };
      }
    }
    setToolbar(nextToolbar);
    if (!nextToolbar) setLink(null);
  }, [version, livePreview, readOnly, store, rootRef, onSlashAddProperty]);

  // Scrolling the text moves the line under an open menu or toolbar without any editor update (the
  // view reports one only when the rendered range changes), and so may resizing the window: both
  // are placed again once per frame while either is open.
  const floating = !!slash || !!toolbar;
  const scroller = store.view?.scrollDOM ?? null;
  useEffect(() => {
    if (!floating) return undefined;
    let frame = 0;
    const later = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => store.emit());
    };
    scroller?.addEventListener("scroll", later, { passive: true });
    window.addEventListener("resize", later);
    return () => {
      cancelAnimationFrame(frame);
      scroller?.removeEventListener("scroll", later);
      window.removeEventListener("resize", later);
    };
  }, [floating, scroller, store]);

  const applyOption = useCallback(
    (id: string) => {
      const view = store.view;
      const trigger = (view && slashTriggerAt(view.state)) ?? slash?.trigger;
      if (!view || !trigger) return;
      const applied = applySlashCommand(id, trigger);
      dismissedKey.current = null;
      setSlash(null);
      if (!applied) return;
      view.dispatch({ changes: applied.changes, selection: { anchor: applied.cursor }, effects: semanticRefreshEffect.of(null), userEvent: "input.slash", annotations: ownUndoStep });
      view.focus();
      // A table template's cursor lies in a cell: typing goes on there once the table is drawn.
      focusTableCellAt(view, applied.cursor);
      if (applied.addProperty) onSlashAddProperty?.();
    },
    [store, slash, onSlashAddProperty],
  );

  // The active option stays in sight as the arrow keys move it through a list longer than the menu.
  // Only the list scrolls, and only when the active option or the number of options changes: the
  // item's own scrollIntoView also scrolls the window's containers whenever the menu reaches past
  // the window (its line scrolled to the edge), which shifted the whole window's content.
  const optionCount = slash?.options.length ?? 0;
  useLayoutEffect(() => {
    if (!activeId || optionCount === 0) return undefined;
    const frame = requestAnimationFrame(() => {
      const item = rootRef.current?.querySelector(`[data-slash-option="${activeId}"]`);
      if (item) keepInList(item);
    });
    return () => cancelAnimationFrame(frame);
  }, [activeId, optionCount, rootRef]);

  // The slash menu's keys, while it is open.
  useEffect(() => {
    if (!slash) {
      store.slashKeys = null;
      return undefined;
    }
    store.slashKeys = (event) => {
      const ids = slash.options.map((option) => option.id);
      const index = Math.max(0, ids.indexOf(activeId ?? ""));
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        setActiveId(ids[(index + (event.key === "ArrowDown" ? 1 : -1) + ids.length) % ids.length]!);
        return true;
      }
      if (event.key === "Enter" || event.key === "Tab") {
        event.preventDefault();
        applyOption(ids[index]!);
        return true;
      }
      if (event.key === "Escape") {
        event.preventDefault();
        dismissedKey.current = slash.trigger.key;
        setSlash(null);
        return true;
      }
      return false;
    };
    return () => {
      store.slashKeys = null;
    };
  }, [slash, activeId, applyOption, store]);

  useEffect(() => {
    store.onBlur = (next) => {
      setSlash(null);
      const root = rootRef.current;
      const keep = next && ((root && root.contains(next)) || KEEP_FOCUS_SLOTS.some((slot) => next.closest(`[data-slot="${slot}"]`)));
      if (!keep) {
        setToolbar(null);
        setLink(null);
      }
    };
    return () => {
      store.onBlur = null;
    };
  }, [store, rootRef]);

  const runFormat = (id: keyof ActiveFormats) => {
    const view = store.view;
    if (!view || view.state.readOnly) return;
    const refresh = semanticRefreshEffect;
    if (id === "link") {
      const { from, to } = view.state.selection.main;
      const existing = markdownLinkAround(view.state, from, to);
      // An existing link keeps its label as written and its title; only the destination changes.
      setLink(
        existing
          ? { from: existing.from, to: existing.to, label: existing.labelMarkdown.trim(), labelMarkdown: existing.labelMarkdown, title: existing.title, initialUrl: existing.url }
          : { from, to, label: view.state.sliceDoc(from, to), initialUrl: "https://" },
      );
      return;
    }
    const commands = { bold: toggleBold, italic: toggleItalic, strikethrough: toggleStrikethrough, code: toggleInlineCode, highlight: toggleHighlight, math: toggleMath };
    commands[id](view, refresh);
    view.focus();
  };

  const detected = toolbar ? BLOCK_KINDS.find((entry) => entry.kind === toolbar.turnInto.detected) ?? BLOCK_KINDS[0]! : BLOCK_KINDS[0]!;
  return (
    <>
      {slash && (
        <div className="orvex-floating-layer" data-slash-menu="">
          {/* The maximum height holds the whole menu, its frame included, so that above its line it ends before the line. */}
          <div
            className="orvex-slash-menu"
            style={{
              left: slash.anchor.left,
              ...(slash.anchor.bottom === null ? { top: slash.anchor.top } : { bottom: slash.anchor.bottom }),
              width: slash.anchor.width,
              maxHeight: slash.anchor.maxHeight,
            }}
          >
            <Command shouldFilter={false} value={activeId ?? ""} onValueChange={setActiveId}>
              <CommandList style={{ maxHeight: "none" }}>
                {SLASH_SECTIONS.filter((section) => slash.options.some((option) => option.section === section)).map((section, index) => (
                  <Fragment key={section}>
                    {index > 0 && <CommandSeparator />}
                    <CommandGroup heading={section}>
                      {slash.options
                        .filter((option) => option.section === section)
                        .map((option) => {
                          const Icon = SLASH_ICONS[option.id] ?? FileText;
                          return (
                            <CommandItem
                              key={option.id}
                              value={option.id}
                              data-slash-option={option.id}
                              onMouseDown={(event) => event.preventDefault()}
                              onPointerMove={() => setActiveId(option.id)}
                              onSelect={() => applyOption(option.id)}
                            >
                              <span className="orvex-slash-icon">
                                <Icon aria-hidden="true" />
                              </span>
                              <span>{option.label}</span>
                            </CommandItem>
                          );
                        })}
                    </CommandGroup>
                  </Fragment>
                ))}
              </CommandList>
            </Command>
          </div>
        </div>
      )}
      {toolbar && (
        <div className="orvex-floating-layer">
          <div className="orvex-selection-toolbar" role="toolbar" style={{ left: toolbar.left, top: toolbar.top }}>
            <DropdownMenu>
              <DropdownMenuTrigger
                className="orvex-toolbar-button"
                aria-label="Turn into"
                title="Turn into"
                data-active={!toolbar.turnInto.ambiguous && toolbar.turnInto.detected !== "paragraph" ? "" : undefined}
                onMouseDown={(event) => event.preventDefault()}
              >
                <detected.icon aria-hidden="true" size={16} />
              </DropdownMenuTrigger>
              {/* Closed, the menu hands the keyboard back to the text (not to its button). */}
              <DropdownMenuContent align="start" side="bottom" sideOffset={6} finalFocus={() => store.view?.contentDOM ?? true}>
                <DropdownMenuGroup>
                  <DropdownMenuLabel>Turn into</DropdownMenuLabel>
                  {BLOCK_KINDS.map((entry, index) => (
                    <Fragment key={String(entry.kind)}>
                      {index === 4 && <DropdownMenuSeparator />}
                      <DropdownMenuItem
                        onClick={() => {
                          const view = store.view;
                          if (!view) return;
                          turnIntoBlock(view, semanticRefreshEffect, entry.kind);
                          view.focus();
                        }}
                      >
                        <entry.icon aria-hidden="true" />
                        {entry.label}
                        {!toolbar.turnInto.ambiguous && toolbar.turnInto.detected === entry.kind && <Check aria-hidden="true" className="ml-auto" />}
                      </DropdownMenuItem>
                    </Fragment>
                  ))}
                </DropdownMenuGroup>
              </DropdownMenuContent>
            </DropdownMenu>
            {FORMAT_BUTTONS.map((button) => {
              const pressed = toolbar.active[button.id];
              const isLink = button.id === "link";
              return (
                <button
                  key={button.id}
                  type="button"
                  ref={isLink ? linkButtonRef : undefined}
                  className="orvex-toolbar-button"
                  aria-label={button.label}
                  title={button.label}
                  aria-pressed={pressed}
                  aria-expanded={isLink ? !!link : undefined}
                  data-active={pressed || (isLink && link) ? "" : undefined}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => runFormat(button.id)}
                >
                  <button.icon aria-hidden="true" size={16} />
                </button>
              );
            })}
          </div>
        </div>
      )}
      {toolbar && link && (
        <LinkPanel
          rootRef={rootRef}
          buttonRef={linkButtonRef}
          linkLabel={link.label}
          initialUrl={link.initialUrl}
          linkTargets={linkTargets}
          onRequestClose={(how) => {
            setLink(null);
            // The panel's field had the keyboard: Escape gives it back to the text, with the selection.
            if (how === "escape") store.view?.focus();
          }}
          onConfirm={(url) => {
            const view = store.view;
            setLink(null);
            if (!view) return;
            insertMarkdownLink(view, semanticRefreshEffect, { from: link.from, to: link.to, label: link.label, labelMarkdown: link.labelMarkdown, title: link.title, url });
            view.focus();
          }}
        />
      )}
    </>
  );
}
