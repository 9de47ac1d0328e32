// The strip of open documents. Up to five tabs are all shown; with more the bar shows only the
// active tab between previous and next buttons, and the active tab's label opens a switcher menu.

import { useAtomValue } from "jotai";
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { isInsideShell, NO_DRAG_ATTRIBUTE } from "../shell/platform";
import {
  ContextMenu,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuTrigger,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "../shell/ui";
import { baseName } from "../shell/pathHelpers";
import { MISSING_FILE_STATUS, tabsStateAtom, type DocumentTab } from "./tabsState";
import { useDocumentActions } from "./useDocumentActions";
import "./documentTabs.css";

export const FOCUSED_MODE_THRESHOLD = 5;

const noDrag = { [NO_DRAG_ATTRIBUTE]: "" };

export const tabLabelOf = (tab: DocumentTab) => baseName(tab.document.path) || "untitled";

/** Apple platforms, by the user agent's platform name, else its platform and user-agent strings. */
export function isApplePlatform(): boolean {
  if (typeof navigator === "undefined") return false;
  const data = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData;
  const text = data?.platform ? data.platform : `${navigator.platform ?? ""} ${navigator.userAgent ?? ""}`;
  return /mac|iphone|ipad|ipod/i.test(text);
}

/** Where the switcher goes below a tab: 6 px down, 220 to 280 px wide, 12 px from both window edges. */
export function switcherPlacement(tab: { left: number; width: number; bottom: number }, windowWidth: number) {
  const width = Math.min(280, Math.max(220, tab.width));
  const centred = tab.left + tab.width / 2 - Math.min(tab.width, 280) / 2;
  const x = Math.max(12, Math.min(centred, windowWidth - width - 12));
  return { x, y: tab.bottom + 6, width };
}

interface SwitcherState {
  x: number;
  y: number;
  width: number;
}

function DirtyDot() {
  return <span className="dirty-dot" role="img" aria-label="unsaved changes" />;
}

/** A zero-height anchor along the switcher's top edge, so the menu lands where the placement says. */
function switcherAnchor({ x, y, width }: SwitcherState) {
  return { getBoundingClientRect: () => DOMRect.fromRect({ x, y: y - SWITCHER_GAP, width, height: 0 }) };
}

const SWITCHER_GAP = 6;
const WINDOW_MARGIN = 12;

export function DocumentTabBar() {
  const { tabs, activeTabId } = useAtomValue(tabsStateAtom);
  const { activateTab, closeTab, openFile, revealTabInFinder } = useDocumentActions();
  // The tab a right click was on; the menu is open while it is set.
  const [menuTabId, setMenuTabId] = useState<string | null>(null);
  const [switcher, setSwitcher] = useState<SwitcherState | null>(null);
  const tabElements = useRef(new Map<string, HTMLElement>());

  const focused = tabs.length > FOCUSED_MODE_THRESHOLD;
  const activeIndex = tabs.findIndex((tab) => tab.id === activeTabId);
  const shownTabs = focused ? [tabs[activeIndex >= 0 ? activeIndex : 0]!] : tabs;

  useEffect(() => {
    if (focused || !activeTabId) return;
    const element = tabElements.current.get(activeTabId);
    if (element && typeof element.scrollIntoView === "function") element.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [focused, activeTabId, tabs.length]);

  useEffect(() => {
    if (!switcher) return;
    const active = document.querySelector(".document-tab-switcher-menu .document-tab-switcher-item.is-active");
    if (active && typeof active.scrollIntoView === "function") active.scrollIntoView({ block: "nearest" });
  }, [switcher]);

  const setSwitcherOpen = (open: boolean) => {
    const tabElement = shownTabs[0] ? tabElements.current.get(shownTabs[0].id) : undefined;
    if (!open || !tabElement) {
      setSwitcher(null);
      return;
    }
    setMenuTabId(null);
    setSwitcher(switcherPlacement(tabElement.getBoundingClientRect(), window.innerWidth));
  };

  const onTabContextMenu = (event: ReactMouseEvent, tabId: string) => {
    event.preventDefault();
    setSwitcher(null);
    setMenuTabId(tabId);
  };

  const labelContent = (tab: DocumentTab, label: string, asSwitcher: boolean) => (
    <>
      <span className="document-tab-name">{label}</span>
      {tab.document.dirty && <DirtyDot />}
      {asSwitcher && (
        <span className="document-tab-chevron" aria-hidden="true">
          ▾
        </span>
      )}
    </>
  );

  const labelHandlers = (tab: DocumentTab) => ({
    onMouseDown: (event: ReactMouseEvent) => {
      // A middle press would start the engine's auto-scroll.
      if (event.button === 1) event.preventDefault();
    },
    onAuxClick: (event: ReactMouseEvent) => {
      if (event.button !== 1) return;
      event.preventDefault();
      void closeTab(tab.id);
    },
  });

  const switcherMenu = switcher && (
        <DropdownMenuContent
          className="document-tab-switcher-menu"
          aria-label="open documents"
          anchor={switcherAnchor(switcher)}
          align="start"
          sideOffset={SWITCHER_GAP}
          collisionPadding={WINDOW_MARGIN}
          style={{ width: switcher.width }}
          {...noDrag}
        >
          <div className="document-tab-switcher-caption">{tabs.length} open</div>
          {tabs.map((tab) => (
            <DropdownMenuItem
              key={tab.id}
              className={`document-tab-switcher-item${tab.id === activeTabId ? " is-active" : ""}`}
              title={tab.document.path ?? undefined}
              onClick={() => void activateTab(tab.id)}
            >
              <span className="document-tab-switcher-item-name">{tabLabelOf(tab)}</span>
              {tab.document.dirty && <DirtyDot />}
            </DropdownMenuItem>
          ))}
        </DropdownMenuContent>
  );

  const renderTab = (tab: DocumentTab) => {
    const active = tab.id === activeTabId || (focused && shownTabs[0] === tab);
    const label = tabLabelOf(tab);
    const asSwitcher = focused && active;
    return (
      <div
        key={tab.id}
        ref={(element) => {
          if (element) tabElements.current.set(tab.id, element);
          else tabElements.current.delete(tab.id);
        }}
        className={`document-tab${tab.id === activeTabId ? " is-active" : ""}${tab.document.missing ? " is-missing" : ""}`}
        role="tab"
        aria-selected={tab.id === activeTabId}
        title={tab.document.path ? `${tab.document.path}${tab.document.missing ? ` (${MISSING_FILE_STATUS})` : ""}` : undefined}
        onContextMenu={(event) => onTabContextMenu(event, tab.id)}
        {...noDrag}
      >
        {asSwitcher ? (
          // Its own menu root: inside the tab bar's context menu, a trigger would belong to that menu.
          <DropdownMenu open={switcher !== null} onOpenChange={setSwitcherOpen}>
            <DropdownMenuTrigger className="document-tab-label document-tab-label-switcher" {...labelHandlers(tab)}>
              {labelContent(tab, label, true)}
            </DropdownMenuTrigger>
            {switcherMenu}
          </DropdownMenu>
        ) : (
          <button type="button" className="document-tab-label" onClick={() => void activateTab(tab.id)} {...labelHandlers(tab)}>
            {labelContent(tab, label, false)}
          </button>
        )}
        <button
          type="button"
          className="document-tab-close"
          aria-label={`close ${label}`}
          // The press leaves the focus where it is: taking it would end an edit in progress (a
          // table cell writes its text into the note), the tab would show its unsaved-changes dot,
          // and the button would move from under the pointer before the click.
          onMouseDown={(event) => event.preventDefault()}
          onClick={(event) => {
            event.stopPropagation();
            void closeTab(tab.id);
          }}
        >
          ×
        </button>
      </div>
    );
  };

  const menuTab = menuTabId ? (tabs.find((tab) => tab.id === menuTabId) ?? null) : null;
  const canReveal = Boolean(menuTab?.document.path) && isInsideShell() && isApplePlatform();

  return (
  <ContextMenu
      open={menuTab !== null}
      onOpenChange={(open, details) => {
        // Opening is decided by the tab that was right-clicked (a right click beside the tabs opens
        // nothing). A right button released late (held, or a busy page) leaves the menu open until
        // a click elsewhere or Escape, as a desktop context menu does.
        if (!open && details.reason !== "cancel-open") setMenuTabId(null);
      }}
    >
      <ContextMenuTrigger
        render={<div className={`document-tab-bar${focused ? " document-tab-bar-focused" : ""}`} role="tablist" aria-label="open documents" />}
      >
        {focused && (
          <button
            type="button"
            className="document-tab-step"
            aria-label="previous document"
            disabled={activeIndex <= 0}
            onClick={() => activeIndex > 0 && void activateTab(tabs[activeIndex - 1]!.id)}
            {...noDrag}
          >
            ‹
          </button>
        )}
        {shownTabs.map(renderTab)}
        {focused && (
          <button
            type="button"
            className="document-tab-step"
            aria-label="next document"
            disabled={activeIndex < 0 || activeIndex >= tabs.length - 1}
            onClick={() => activeIndex >= 0 && activeIndex < tabs.length - 1 && void activateTab(tabs[activeIndex + 1]!.id)}
            {...noDrag}
          >
            ›
          </button>
        )}
        <button type="button" className="document-tab document-tab-new" aria-label="open file" onClick={() => void openFile()} {...noDrag}>
          +
        </button>
      </ContextMenuTrigger>

      {menuTab && (
        <ContextMenuContent className="document-tab-context-menu" {...noDrag}>
          <ContextMenuItem className="document-tab-context-item" onClick={() => void closeTab(menuTab.id)}>
            Close
          </ContextMenuItem>
          <ContextMenuItem
            className="document-tab-context-item"
            disabled={tabs.length <= 1}
            onClick={async () => {
              const others = tabs.filter((tab) => tab.id !== menuTab.id).map((tab) => tab.id);
              for (const id of others) await closeTab(id);
            }}
          >
            Close Others
          </ContextMenuItem>
          {canReveal && (
            <>
              <ContextMenuSeparator className="document-tab-context-separator" />
              <ContextMenuItem className="document-tab-context-item" onClick={() => void revealTabInFinder(menuTab.id)}>
                Reveal in Finder
              </ContextMenuItem>
            </>
          )}
        </ContextMenuContent>
      )}
    </ContextMenu>

  );
}
