import { act, fireEvent, render, screen } from "@testing-library/react";
import { createRef, useState } from "react";
import { describe, expect, it } from "vitest";
import { parseFrontmatter } from "../../lib/frontmatter/frontmatter";
import { applyFrontmatterOps, revertFrontmatterEdit, type FrontmatterOp } from "../../lib/frontmatter/frontmatterOps";
import { flushPendingEdits } from "../../lib/pendingEdits";
import { PropertiesPanel, type PropertiesPanelHandle } from "./PropertiesPanel";

/**
 * The panel over a document text, applying its operations the way the workspace does. `change`
 * replaces the text or the read-only state from outside (another program, reading mode).
 */
function mount(initial: string, { readOnly: initiallyReadOnly = false } = {}) {
  const writes: string[] = [];
  const opened: string[] = [];
  const handle = createRef<PropertiesPanelHandle>();
  let current = initial;
  let change: (next: { text?: string; readOnly?: boolean }) => void = () => {};
  function Harness() {
    const [text, setText] = useState(initial);
    const [readOnly, setReadOnly] = useState(initiallyReadOnly);
    change = (next) => {
      if (next.text !== undefined) {
        current = next.text;
        setText(next.text);
      }
      if (next.readOnly !== undefined) setReadOnly(next.readOnly);
    };
    const write = (next: string) => {
      current = next;
      writes.push(next);
      setText(next);
    };
    const apply = (ops: FrontmatterOp[]) => {
      const before = current;
      const after = applyFrontmatterOps(before, ops);
      if (after === before) return undefined;
      write(after);
      return () => {
        const reverted = revertFrontmatterEdit(current, { before, after, ops });
        if (reverted === null) return false;
        if (reverted !== current) write(reverted);
        return true;
      };
    };
    return (
      <div>
        <PropertiesPanel ref={handle} frontmatterDoc={parseFrontmatter(text)} mode="visible" readOnly={readOnly} onApplyOps={apply} onOpenUrl={(url) => opened.push(url)} />
        <button type="button">outside</button>
      </div>
    );
  }
  const result = render(<Harness />);
  return { ...result, writes, opened, handle, text: () => current, change: (next: { text?: string; readOnly?: boolean }) => act(() => change(next)) };
}

const badge = (key: string) => screen.getByText(`${key}:`, { normalizer: (text) => text }).closest("button") as HTMLButtonElement;
const leaveRow = (field: HTMLElement) => fireEvent.blur(field, { relatedTarget: screen.getByText("outside") });

describe("properties panel", () => {
  it("shows badges by type, a link badge that opens its URL, the count and the add button", () => {
    const panel = mount("---\ntitle: Hello\ntags: [a, b]\nsite: https://example.com\nnone:\n---\nBody");
    expect(screen.getByLabelText("4 properties").textContent).toBe("4");
    expect(badge("tags").textContent).toBe("tags:a, b");
    expect(badge("none").className).toContain("is-empty");
    fireEvent.click(screen.getByTitle("https://example.com"));
    expect(panel.opened).toEqual(["https://example.com"]);
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
    expect(screen.getByText("Add property")).toBeTruthy();
  });

  it("shows the properties in the order of the block, keys that read as numbers included", () => {
    const panel = mount("---\ntitle: Trip\n2024: done\n1: first\n---\n");
    const labels = () => [...panel.container.querySelectorAll(".doc-metadata-badge-label")].map((label) => label.textContent);
    expect(labels()).toEqual(["title:", "2024:", "1:"]);
    // A renamed key moves to the end, as it does in the block.
    fireEvent.click(badge("title"));
    fireEvent.change(screen.getByLabelText("Property name for title"), { target: { value: "name" } });
    leaveRow(screen.getByLabelText("Value of title"));
    expect(labels()).toEqual(["2024:", "1:", "name:"]);
  });

  it("shows disabled badges without the add button when read only, and the error line for invalid YAML", () => {
    mount("---\ntitle: Hello\n---\n", { readOnly: true });
    expect(badge("title").disabled).toBe(true);
    expect(screen.queryByText("Add property")).toBeNull();
    const broken = mount("---\ntitle: [\n---\n");
    expect(broken.container.querySelector(".doc-metadata-feedback-error")?.textContent).toBe(
      "Invalid frontmatter YAML. Fix YAML in Source mode to continue editing properties.",
    );
    expect(broken.container.querySelector(".doc-metadata-badge")).toBeNull();
  });

  it("renames and stores a new value when focus leaves the row, changing only that line", () => {
    const panel = mount("---\n# keep\nid: 007\ntitle: Hello\nn: 1.10\n---\nBody");
    fireEvent.click(badge("title"));
    const value = screen.getByLabelText("Value of title") as HTMLInputElement;
    expect(document.activeElement).toBe(value);
    fireEvent.change(screen.getByLabelText("Property name for title"), { target: { value: " heading " } });
    fireEvent.change(value, { target: { value: "World" } });
    leaveRow(value);
    expect(panel.text()).toBe("---\n# keep\nid: 007\nn: 1.10\nheading: World\n---\nBody");
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
  });

  it("writes nothing when a value is committed unchanged", () => {
    const panel = mount("---\ntitle:   'Hello'\ncount: 3\n' padded ': x\n---\n");
    for (const key of ["title", "count", " padded "]) {
      fireEvent.click(badge(key));
      leaveRow(screen.getByLabelText(`Value of ${key}`, { normalizer: (text) => text }));
    }
    expect(panel.writes).toEqual([]);
  });

  // A field that cannot show the stored value as it is must not write what it shows instead.
  it.each([
    ["a text of several lines", "note: |\n  first line\n  second line\n"],
    ["a folded text", "note: >\n  folded\n  text\n"],
    ["a date the calendar does not have", "note: 2024-02-30"],
    ["a date and time with seconds", "note: 2024-05-01T10:20:30"],
    ["an infinite number", "note: .inf"],
  ])("opening and leaving %s writes nothing", (_, yaml) => {
    const panel = mount(`---\n${yaml}\n---\nBody`);
    fireEvent.click(badge("note"));
    leaveRow(screen.getByLabelText("Value of note"));
    expect(panel.writes).toEqual([]);
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
  });

  it("writes what was typed over a value the field could not show, and an empty text for a key without value", () => {
    const panel = mount("---\nnote: |\n  two\n  lines\nstamp: 2024-05-01T10:20:30\nnone:\n---\n");
    fireEvent.click(badge("note"));
    fireEvent.change(screen.getByLabelText("Value of note"), { target: { value: "one line" } });
    leaveRow(screen.getByLabelText("Value of note"));
    fireEvent.click(badge("stamp"));
    fireEvent.change(screen.getByLabelText("Value of stamp"), { target: { value: "2024-05-02T08:00" } });
    leaveRow(screen.getByLabelText("Value of stamp"));
    fireEvent.click(badge("none"));
    leaveRow(screen.getByLabelText("Value of none"));
    expect(panel.text()).toBe('---\nnote: one line\nstamp: 2024-05-02T08:00\nnone: ""\n---\n');
  });

  it("Enter in the name or value field commits the row as leaving it does; in a tag field it adds the tag", () => {
    const panel = mount("---\ntitle: Hello\ncount: 3\ntags: [a]\n---\n");
    fireEvent.click(badge("title"));
    fireEvent.change(screen.getByLabelText("Value of title"), { target: { value: "World" } });
    fireEvent.keyDown(screen.getByLabelText("Value of title"), { key: "Enter" });
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
    fireEvent.click(badge("count"));
    fireEvent.change(screen.getByLabelText("Property name for count"), { target: { value: "total" } });
    fireEvent.keyDown(screen.getByLabelText("Property name for count"), { key: "Enter" });
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
    expect(panel.text()).toBe("---\ntitle: World\ntags: [a]\ntotal: 3\n---\n");
    fireEvent.click(badge("tags"));
    fireEvent.change(screen.getByLabelText("Value of tags"), { target: { value: "b" } });
    fireEvent.keyDown(screen.getByLabelText("Value of tags"), { key: "Enter" });
    expect(panel.container.querySelector(".doc-metadata-editor")).not.toBeNull();
    expect(panel.text()).toBe("---\ntitle: World\ntags:\n  - a\n  - b\ntotal: 3\n---\n");
  });

  it("Escape removes a freshly added property and restores an existing one", () => {
    const panel = mount("---\ndone: false\n---\n");
    act(() => panel.handle.current!.addProperty());
    act(() => panel.handle.current!.addProperty());
    expect(panel.text()).toBe('---\ndone: false\nproperty: ""\nproperty1: ""\n---\n');
    const name = screen.getByLabelText("Property name for property1") as HTMLInputElement;
    expect(document.activeElement).toBe(name);
    fireEvent.change(name, { target: { value: "renamed" } });
    fireEvent.keyDown(name, { key: "Escape" });
    expect(panel.text()).toBe('---\ndone: false\nproperty: ""\n---\n');

    fireEvent.click(badge("done"));
    fireEvent.click(screen.getByLabelText("Value of done"));
    expect(panel.text()).toBe('---\ndone: true\nproperty: ""\n---\n');
    fireEvent.keyDown(screen.getByLabelText("Value of done"), { key: "Escape" });
    expect(panel.text()).toBe('---\ndone: false\nproperty: ""\n---\n');
  });

  // Taking back an added property restores the block byte for byte, not a rewritten one ("{}").
  it.each([
    ["an empty block", "---\n---\nBody"],
    ["an empty block with CRLF", "---\r\n---\r\nBody"],
    ["a block with a comment and loose spacing", "---\n# about\na:   1\n\n---\nBody"],
  ])("Escape on a property just added to %s puts the block back as it was", (_, text) => {
    const panel = mount(text);
    act(() => panel.handle.current!.addProperty());
    fireEvent.keyDown(screen.getByLabelText("Property name for property"), { key: "Escape" });
    expect(panel.text()).toBe(text);
    // Also after a value was written for it, moving from the value field back to its name.
    act(() => panel.handle.current!.addProperty());
    const value = screen.getByLabelText("Value of property");
    fireEvent.change(value, { target: { value: "draft" } });
    fireEvent.blur(value, { relatedTarget: screen.getByLabelText("Property name for property") });
    expect(panel.text()).toContain("property: draft");
    fireEvent.keyDown(screen.getByLabelText("Property name for property"), { key: "Escape" });
    expect(panel.text()).toBe(text);
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
  });

  it("adds tags from the token field, ignoring duplicates and leading hashes", () => {
    const panel = mount("---\ntags:\n  - a\n---\n");
    fireEvent.click(badge("tags"));
    const input = screen.getByLabelText("Value of tags") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "#Work" } });
    expect(screen.getByRole("option").textContent).toBe("#WorkCreate");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(panel.text()).toBe("---\ntags:\n  - a\n  - Work\n---\n");
    fireEvent.change(input, { target: { value: "work" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(input.value).toBe("work");
    fireEvent.change(input, { target: { value: "" } });
    fireEvent.keyDown(input, { key: "Backspace" });
    expect(panel.text()).toBe("---\ntags:\n  - a\n---\n");
  });

  it("keeps the keyboard in the row when a chip is removed, so leaving the row still closes it", () => {
    const panel = mount("---\nitems: [x, y]\n---\n");
    fireEvent.click(badge("items"));
    // A press on a chip's text types into the field, and takes the focus nowhere else.
    screen.getByLabelText("Property name for items").focus();
    expect(fireEvent.mouseDown(screen.getByText("y"))).toBe(false);
    expect(document.activeElement).toBe(screen.getByLabelText("Value of items"));
    const remove = screen.getByLabelText("Remove x");
    remove.focus();
    fireEvent.click(remove);
    expect(panel.text()).toBe("---\nitems:\n  - y\n---\n");
    const input = screen.getByLabelText("Value of items");
    expect(document.activeElement).toBe(input);
    leaveRow(input);
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
  });

  it("checks JSON before writing an advanced value", () => {
    const panel = mount("---\nmeta: {a: 1}\n---\n");
    fireEvent.click(badge("meta"));
    const field = screen.getByLabelText("Value of meta") as HTMLInputElement;
    expect(field.value).toBe('{"a":1}');
    fireEvent.change(field, { target: { value: "{oops" } });
    fireEvent.blur(field, { relatedTarget: screen.getByLabelText("Property name for meta") });
    expect(screen.getByText("Invalid JSON. Fix and try again.")).toBeTruthy();
    expect(panel.writes).toEqual([]);
    fireEvent.change(field, { target: { value: '{ "a": 2 }' } });
    fireEvent.blur(field, { relatedTarget: screen.getByLabelText("Property name for meta") });
    expect(field.value).toBe('{"a":2}');
    expect(panel.text()).toContain("a: 2");
  });

  it("Enter in a JSON field commits valid JSON and keeps the row open with the hint otherwise", () => {
    const panel = mount("---\nmeta: {a: 1}\n---\n");
    fireEvent.click(badge("meta"));
    const field = screen.getByLabelText("Value of meta") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "{oops" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(screen.getByText("Invalid JSON. Fix and try again.")).toBeTruthy();
    expect(panel.container.querySelector(".doc-metadata-editor")).not.toBeNull();
    expect(panel.writes).toEqual([]);
    fireEvent.change(field, { target: { value: '{"a": 2}' } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
    expect(panel.text()).toBe("---\nmeta:\n  a: 2\n---\n");
  });

  // The number field reports a comma decimal or a word as empty text it could not read.
  const typeUnreadable = (field: HTMLInputElement, typed: string) => {
    Object.defineProperty(field, "validity", { configurable: true, value: { badInput: true } });
    fireEvent.change(field, { target: { value: typed } });
  };

  it.each([["1,5"], ["abc"]])("a number field given %j keeps the stored number and says the entry is not a number", (typed) => {
    const panel = mount("---\ncount: 3.50\n---\nBody");
    fireEvent.click(badge("count"));
    const field = screen.getByLabelText("Value of count") as HTMLInputElement;
    typeUnreadable(field, typed);
    fireEvent.blur(field, { relatedTarget: screen.getByLabelText("Property name for count") });
    expect(panel.writes).toEqual([]);
    expect(field.getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByText("Enter a number.")).toBeTruthy();
    // Enter keeps the row open while the entry is not a number.
    fireEvent.keyDown(field, { key: "Enter" });
    expect(panel.container.querySelector(".doc-metadata-editor")).not.toBeNull();
    Object.defineProperty(field, "validity", { configurable: true, value: { badInput: false } });
    fireEvent.change(field, { target: { value: "1.5" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
    expect(panel.text()).toBe("---\ncount: 1.5\n---\nBody");
  });

  it.each([["3.50", []], ["", ["---\ncount: 0\n---\nBody"]]])("a number field left as %j (as it came, or cleared) writes %j", (typed, writes) => {
    const panel = mount("---\ncount: 3.50\n---\nBody");
    fireEvent.click(badge("count"));
    fireEvent.change(screen.getByLabelText("Value of count"), { target: { value: typed } });
    leaveRow(screen.getByLabelText("Value of count"));
    expect(panel.writes).toEqual(writes);
  });

  it("leaving a number field with an entry that is not a number closes the row and writes nothing", () => {
    const panel = mount("---\ncount: 3.50\n---\nBody");
    fireEvent.click(badge("count"));
    typeUnreadable(screen.getByLabelText("Value of count") as HTMLInputElement, "1,5");
    leaveRow(screen.getByLabelText("Value of count"));
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
    expect(panel.writes).toEqual([]);
    expect(badge("count").textContent).toBe("count:3.5");
  });

  // What an open row holds reaches the note when the note's text is wanted for good while the row
  // is still open: the tab closing (Ctrl+W with the keyboard in the field), a save, the window
  // closing, the panel going away (another note shown, source view), reading mode switched on.
  const FIELDS = "---\ntitle: Hello\ncount: 3\ntags: [a]\nmeta: {a: 1}\n---\nBody";
  const typed: Array<[string, string, string]> = [
    // key, what is typed into its field, the line(s) it writes
    ["title", "World", "title: World"],
    ["count", "4", "count: 4"],
    ["tags", "#new", "tags:\n  - a\n  - new"],
    ["meta", '{"a":2}', "meta:\n  a: 2"],
  ];
  it.each([
    ["the note's edits are flushed", (_panel: ReturnType<typeof mount>) => act(() => flushPendingEdits())],
    ["the panel goes away", (panel: ReturnType<typeof mount>) => panel.unmount()],
    ["the panel can no longer edit", (panel: ReturnType<typeof mount>) => panel.change({ readOnly: true })],
  ])("a row still open when %s commits its value and its new name", (_, end) => {
    for (const [key, text, line] of typed) {
      const panel = mount(FIELDS);
      fireEvent.click(badge(key));
      fireEvent.change(screen.getByLabelText(`Value of ${key}`), { target: { value: text } });
      end(panel);
      const before = FIELDS.split("\n").find((entry) => entry.startsWith(`${key}:`))!;
      expect(panel.writes, key).toEqual([FIELDS.replace(before, line)]);
      expect(panel.container.querySelector(".doc-metadata-editor"), key).toBeNull();
      panel.unmount();
    }
    const renamed = mount("---\ntitle: Hello\n---\nBody");
    fireEvent.click(badge("title"));
    fireEvent.change(screen.getByLabelText("Property name for title"), { target: { value: "heading" } });
    fireEvent.change(screen.getByLabelText("Value of title"), { target: { value: "World" } });
    end(renamed);
    expect(renamed.text()).toBe("---\nheading: World\n---\nBody");
    // Nothing typed: nothing written.
    const untouched = mount("---\ntitle: Hello\n---\nBody");
    fireEvent.click(badge("title"));
    end(untouched);
    expect(untouched.writes).toEqual([]);
  });

  it("a pending flush after the row closed, or after Escape, writes nothing", () => {
    const panel = mount("---\ntitle: Hello\n---\nBody");
    fireEvent.click(badge("title"));
    const field = screen.getByLabelText("Value of title");
    fireEvent.change(field, { target: { value: "World" } });
    fireEvent.keyDown(field, { key: "Escape" });
    act(() => flushPendingEdits());
    expect(panel.writes).toEqual([]);
    fireEvent.click(badge("title"));
    fireEvent.change(screen.getByLabelText("Value of title"), { target: { value: "Once" } });
    leaveRow(screen.getByLabelText("Value of title"));
    act(() => flushPendingEdits());
    expect(panel.writes).toEqual(["---\ntitle: Once\n---\nBody"]);
  });

  it("a tag typed and left without Enter is added; Escape elsewhere in the row drops nothing it did not write", () => {
    const panel = mount("---\ntags:\n  - a\n---\n");
    fireEvent.click(badge("tags"));
    const input = screen.getByLabelText("Value of tags") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "  #b " } });
    // Tab to the type button: still in the row.
    fireEvent.blur(input, { relatedTarget: screen.getByText("Tags") });
    expect(panel.text()).toBe("---\ntags:\n  - a\n  - b\n---\n");
    expect(input.value).toBe("");
    fireEvent.change(input, { target: { value: "A" } });
    leaveRow(input);
    // A duplicate (ignoring case) is not added.
    expect(panel.writes).toHaveLength(1);
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
  });

  it("Escape on a row that wrote nothing leaves a value changed from outside meanwhile", () => {
    const panel = mount("---\ntitle: Hello\ndone: false\n---\nBody");
    fireEvent.click(badge("title"));
    panel.change({ text: "---\ntitle: Theirs\ndone: false\n---\nBody" });
    fireEvent.change(screen.getByLabelText("Value of title"), { target: { value: "typed, then abandoned" } });
    fireEvent.keyDown(screen.getByLabelText("Value of title"), { key: "Escape" });
    expect(panel.writes).toEqual([]);
    expect(panel.text()).toBe("---\ntitle: Theirs\ndone: false\n---\nBody");
    // A row that wrote takes back what it wrote, to the value it was opened with.
    fireEvent.click(badge("done"));
    fireEvent.click(screen.getByLabelText("Value of done"));
    panel.change({ text: "---\ntitle: Theirs\ndone: true\nmore: 1\n---\nBody" });
    fireEvent.keyDown(screen.getByLabelText("Value of done"), { key: "Escape" });
    expect(panel.text()).toBe("---\ntitle: Theirs\ndone: false\nmore: 1\n---\nBody");
  });

  // The open row closes on the press, moving what stood after it: the control pressed acts on the
  // press, or its click would be lost.
  it("a press on another badge, a link or Add property while a row is open commits the row and acts", () => {
    const panel = mount("---\ntitle: Hello\nsite: https://example.com\ncount: 3\n---\n");
    fireEvent.click(badge("title"));
    fireEvent.change(screen.getByLabelText("Property name for title"), { target: { value: "property" } });
    fireEvent.change(screen.getByLabelText("Value of title"), { target: { value: "World" } });
    fireEvent.mouseDown(badge("count"));
    expect(document.activeElement).toBe(screen.getByLabelText("Value of count"));
    fireEvent.change(screen.getByLabelText("Value of count"), { target: { value: "4" } });
    fireEvent.mouseDown(screen.getByTitle("https://example.com"));
    expect(panel.opened).toEqual(["https://example.com"]);
    expect(panel.container.querySelector(".doc-metadata-editor")).toBeNull();
    fireEvent.click(badge("count"));
    fireEvent.mouseDown(screen.getByText("Add property"));
    expect(document.activeElement).toBe(screen.getByLabelText("Property name for property1"));
    expect(panel.text()).toBe('---\nsite: https://example.com\ncount: 4\nproperty: World\nproperty1: ""\n---\n');
  });

  it("focusPanel opens the last property's name field", () => {
    const panel = mount("---\na: 1\nb: 2\n---\n");
    act(() => panel.handle.current!.focusPanel());
    expect(document.activeElement).toBe(screen.getByLabelText("Property name for b"));
  });
});
