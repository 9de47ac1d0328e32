// The strip of open documents. Up to five tabs are all shown; with more the bar shows only the
// active tab between previous and next buttons, and the active tab's label opens a switcher menu.

import { useAtomValue } from "jotai";
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { isInsideShell, NO_DRAG_ATTRIBUTE } from "../shell/platform";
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

interface ContextMenuState {
  tabId: string;
  x: number;
  y: number;
}

interface SwitcherState {
  x: number;
  y: number;
  width: number;
}

function DirtyDot() {
  return <span className="dirty-dot" role="img" aria-label="unsaved changes" />;
}

function useDismiss(open: boolean, isInside: (target: Node) => boolean, close: () => void) {
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent | MouseEvent) => {
      if (event.target instanceof Node && isInside(event.target)) return;
      close();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    window.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("keydown", onKeyDown);
    };
  }, [open, isInside, close]);
}

function MenuPortal({ children }: { children: ReactNode }) {
  return createPortal(children, document.body);
}

export function DocumentTabBar() {
  const { tabs, activeTabId } = useAtomValue(tabsStateAtom);
  const { activateTab, closeTab, openFile, revealTabInFinder } = useDocumentActions();
  const [contextMenu, setContextMenu] = useState<ContextMenuState | null>(null);
  const [switcher, setSwitcher] = useState<SwitcherState | null>(null);
  const tabElements = useRef(new Map<string, HTMLElement>());
  const contextMenuRef = useRef<HTMLDivElement | null>(null);
  const switcherRef = useRef<HTMLDivElement | null>(null);
  const switcherLabelRef = useRef<HTMLButtonElement | null>(null);

  const focused = tabs.length > FOCUSED_MODE_THRESHOLD;
  const activeIndex = tabs.findIndex((tab) => tab.id === activeTabId);
  const shownTabs = focused ? [tabs[activeIndex >= 0 ? activeIndex : 0]!] : tabs;

  useEffect(() => {
    if (focused || !activeTabId) return;
    const element = tabElements.current.get(activeTabId);
    if (element && typeof element.scrollIntoView === "function") element.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [focused, activeTabId, tabs.length]);

  const closeContextMenu = useCallback(() => setContextMenu(null), []);
  const closeSwitcher = useCallback(() => setSwitcher(null), []);
  const insideContextMenu = useCallback((target: Node) => Boolean(contextMenuRef.current?.contains(target)), []);
  const insideSwitcher = useCallback(
    (target: Node) => Boolean(switcherRef.current?.contains(target) || switcherLabelRef.current?.contains(target)),
    [],
  );
  useDismiss(contextMenu !== null, insideContextMenu, closeContextMenu);
  useDismiss(switcher !== null, insideSwitcher, closeSwitcher);

  useEffect(() => {
    if (!switcher) return;
    const active = switcherRef.current?.querySelector(".document-tab-switcher-item.is-active");
    if (active && typeof active.scrollIntoView === "function") active.scrollIntoView({ block: "nearest" });
  }, [switcher]);

  const openSwitcher = (label: HTMLElement) => {
    const tabElement = label.closest(".document-tab") ?? label;
    const rect = tabElement.getBoundingClientRect();
    setContextMenu(null);
    setSwitcher(switcherPlacement(rect, window.innerWidth));
  };

  const onTabContextMenu = (event: ReactMouseEvent, tabId: string) => {
    event.preventDefault();
    setSwitcher(null);
    setContextMenu({ tabId, x: event.clientX, y: event.clientY });
  };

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
        <button
          type="button"
          ref={asSwitcher ? switcherLabelRef : undefined}
          className={`document-tab-label${asSwitcher ? " document-tab-label-switcher" : ""}`}
          aria-haspopup={asSwitcher ? "menu" : undefined}
          aria-expanded={asSwitcher ? switcher !== null : undefined}
          onClick={(event) => {
            if (asSwitcher) {
              if (switcher) setSwitcher(null);
              else openSwitcher(event.currentTarget);
              return;
            }
            void activateTab(tab.id);
          }}
          onMouseDown={(event) => {
            // A middle press would start the engine's auto-scroll.
            if (event.button === 1) event.preventDefault();
          }}
          onAuxClick={(event) => {
            if (event.button !== 1) return;
            event.preventDefault();
            void closeTab(tab.id);
          }}
        >
          <span className="document-tab-name">{label}</span>
          {tab.document.dirty && <DirtyDot />}
          {asSwitcher && (
            <span className="document-tab-chevron" aria-hidden="true">
              ▾
            </span>
          )}
        </button>
        <button
          type="button"
          className="document-tab-close"
          aria-label={`close ${label}`}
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

  const menuTab = contextMenu ? (tabs.find((tab) => tab.id === contextMenu.tabId) ?? null) : null;
  const canReveal = Boolean(menuTab?.document.path) && isInsideShell() && isApplePlatform();

  return (
    <>
      <div className={`document-tab-bar${focused ? " document-tab-bar-focused" : ""}`} role="tablist" aria-label="open documents">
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
      </div>

      {contextMenu && menuTab && (
        <MenuPortal>
          <div
            ref={contextMenuRef}
            className="document-tab-context-menu"
            role="menu"
            style={{ left: contextMenu.x, top: contextMenu.y }}
            onContextMenu={(event) => event.preventDefault()}
            {...noDrag}
          >
            <button
              type="button"
              className="document-tab-context-item"
              role="menuitem"
              onClick={() => {
                setContextMenu(null);
                void closeTab(menuTab.id);
              }}
            >
              Close
            </button>
            <button
              type="button"
              className="document-tab-context-item"
              role="menuitem"
              disabled={tabs.length <= 1}
              onClick={async () => {
                setContextMenu(null);
                const others = tabs.filter((tab) => tab.id !== menuTab.id).map((tab) => tab.id);
                for (const id of others) await closeTab(id);
              }}
            >
              Close Others
            </button>
            {canReveal && (
              <>
                <div className="document-tab-context-separator" role="separator" />
                <button
                  type="button"
                  className="document-tab-context-item"
                  role="menuitem"
                  onClick={() => {
                    setContextMenu(null);
                    void revealTabInFinder(menuTab.id);
                  }}
                >
                  Reveal in Finder
                </button>
              </>
            )}
          </div>
        </MenuPortal>
      )}

      {switcher && focused && (
        <MenuPortal>
          <div
            ref={switcherRef}
            className="document-tab-switcher-menu"
            role="menu"
            aria-label="open documents"
            style={{ left: switcher.x, top: switcher.y, width: switcher.width }}
            {...noDrag}
          >
            <div className="document-tab-switcher-caption">{tabs.length} open</div>
            {tabs.map((tab) => (
              <button
                key={tab.id}
                type="button"
                className={`document-tab-switcher-item${tab.id === activeTabId ? " is-active" : ""}`}
                role="menuitem"
                title={tab.document.path ?? undefined}
                onClick={() => {
                  setSwitcher(null);
                  void activateTab(tab.id);
                }}
              >
                <span className="document-tab-switcher-item-name">{tabLabelOf(tab)}</span>
                {tab.document.dirty && <DirtyDot />}
              </button>
            ))}
          </div>
        </MenuPortal>
      )}
    </>
  );
}
