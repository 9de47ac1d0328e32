import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { describe, expect, it } from "vitest";
import { AppSettingsProvider } from "../settings/AppSettingsProvider";
import { DocumentTabBar, switcherPlacement } from "./DocumentTabBar";
import { emptyDocumentState, tabsStateAtom, type TabsState } from "./tabsState";
import { FakeDocumentHost, settle } from "./testing/fakeDocumentHost";
import { DocumentsProvider } from "./useDocumentActions";

function tabsOf(count: number, active: number | null, dirty: number[] = []): TabsState {
  return {
    tabs: Array.from({ length: count }, (_, index) => ({
      id: `t${index}`,
      document: { ...emptyDocumentState(), path: index === 99 ? null : `/n/note${index}.md`, kind: "markdown", dirty: dirty.includes(index) },
    })),
    activeTabId: active === null ? null : `t${active}`,
  };
}

function renderBar(state: TabsState) {
  const store = createStore();
  store.set(tabsStateAtom, state);
  const host = new FakeDocumentHost();
  render(
    <Provider store={store}>
      <AppSettingsProvider>
        <DocumentsProvider host={host}>
          <DocumentTabBar />
        </DocumentsProvider>
      </AppSettingsProvider>
    </Provider>,
  );
  return { store, host };
}

const tabNames = () => screen.queryAllByRole("tab").map((tab) => tab.querySelector(".document-tab-name")!.textContent);

describe("DocumentTabBar", () => {
  it("shows five tabs, and only the active one between ‹ and › from six on", () => {
    renderBar(tabsOf(5, 2));
    expect(tabNames()).toEqual(["note0.md", "note1.md", "note2.md", "note3.md", "note4.md"]);
    expect(screen.queryByLabelText("previous document")).toBeNull();
    screen.getByRole("tablist", { name: "open documents" });
  });

  it.each([
    [0, true, false],
    [3, false, false],
    [5, false, true],
  ])("in focused mode with tab %i active: ‹ disabled %s, › disabled %s", (active, previousDisabled, nextDisabled) => {
    renderBar(tabsOf(6, active));
    expect(screen.getByRole("tablist").className).toContain("document-tab-bar-focused");
    expect(tabNames()).toEqual([`note${active}.md`]);
    expect((screen.getByLabelText("previous document") as HTMLButtonElement).disabled).toBe(previousDisabled);
    expect((screen.getByLabelText("next document") as HTMLButtonElement).disabled).toBe(nextDisabled);
  });

  it("steps to the next tab and switches through the menu, with dirty dots", async () => {
    const { store } = renderBar(tabsOf(7, 1, [4]));
    fireEvent.click(screen.getByLabelText("next document"));
    await act(() => settle());
    expect(store.get(tabsStateAtom).activeTabId).toBe("t2");
    const label = screen.getByRole("button", { expanded: false });
    fireEvent.click(label);
    const menu = await screen.findByRole("menu", { name: "open documents" });
    expect(within(menu).getByText("7 open")).toBeTruthy();
    const items = within(menu).getAllByRole("menuitem");
    expect(items).toHaveLength(7);
    expect(items[2]!.className).toContain("is-active");
    expect(within(items[4]!).getByLabelText("unsaved changes")).toBeTruthy();
    fireEvent.click(items[6]!);
    await act(() => settle());
    expect(store.get(tabsStateAtom).activeTabId).toBe("t6");
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("closes the switcher on a press outside it and on Escape", async () => {
    renderBar(tabsOf(6, 0));
    const label = screen.getByRole("button", { expanded: false });
    fireEvent.click(label);
    await screen.findByRole("menu", { name: "open documents" });
    fireEvent.pointerDown(document.body);
    fireEvent.mouseDown(document.body);
    fireEvent.click(document.body);
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    fireEvent.click(label);
    const menu = await screen.findByRole("menu", { name: "open documents" });
    fireEvent.keyDown(menu, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
  });

  it("closes a tab on a middle click without activating it", async () => {
    const { store } = renderBar(tabsOf(3, 0));
    fireEvent(screen.getAllByRole("tab")[2]!.querySelector(".document-tab-label")!, new MouseEvent("auxclick", { bubbles: true, button: 1 }));
    await act(() => settle());
    expect(store.get(tabsStateAtom)).toMatchObject({ activeTabId: "t0", tabs: [{ id: "t0" }, { id: "t1" }] });
  });

  it("offers Close, Close Others (disabled for a single tab) and no Reveal in Finder off macOS", async () => {
    renderBar(tabsOf(1, 0));
    fireEvent.contextMenu(screen.getByRole("tab"));
    const menu = await screen.findByRole("menu");
    expect(within(menu).getAllByRole("menuitem").map((item) => [item.textContent, item.getAttribute("aria-disabled") === "true"])).toEqual([
      ["Close", false],
      ["Close Others", true],
    ]);
  });

  it("closes the other tabs one after another", async () => {
    const { store } = renderBar(tabsOf(4, 0, []));
    fireEvent.contextMenu(screen.getAllByRole("tab")[1]!);
    fireEvent.click(screen.getByRole("menuitem", { name: "Close Others" }));
    await act(() => settle());
    expect(store.get(tabsStateAtom).tabs.map((tab) => tab.id)).toEqual(["t1"]);
  });

  it("labels a tab without a path untitled and marks a dirty one", () => {
    const state = tabsOf(2, 0, [1]);
    state.tabs[0]!.document.path = null;
    renderBar(state);
    expect(tabNames()).toEqual(["untitled", "note1.md"]);
    expect(within(screen.getAllByRole("tab")[1]!).getByLabelText("unsaved changes")).toBeTruthy();
    expect(screen.getByLabelText("close untitled")).toBeTruthy();
  });

  it("places the switcher 220 px wide, 6 px below the tab and 12 px inside the window", () => {
    expect(switcherPlacement({ left: 880, width: 100, bottom: 60 }, 1000)).toEqual({ x: 768, y: 66, width: 220 });
    expect(switcherPlacement({ left: 0, width: 400, bottom: 30 }, 1000)).toEqual({ x: 60, y: 36, width: 280 });
    expect(switcherPlacement({ left: 0, width: 100, bottom: 30 }, 1000)).toEqual({ x: 12, y: 36, width: 220 });
  });
});
