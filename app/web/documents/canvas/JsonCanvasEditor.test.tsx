import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { JsonCanvasEditor, type JsonCanvasEditorProps } from "./JsonCanvasEditor";

const BOARD = `${JSON.stringify(
  { nodes: [{ id: "a", type: "text", text: "Hi", x: 0, y: 0, width: 280, height: 180 }], edges: [], meta: { "2": "huge" } },
  null,
  2,
)}\n`.replace('"huge"', "1e400");

function setup(overrides: Partial<JsonCanvasEditorProps> = {}) {
  const onChangeText = vi.fn();
  const props: JsonCanvasEditorProps = {
    filePath: "/n/board.canvas",
    folderPath: "/n",
    contentText: BOARD,
    availableFiles: [],
    onChangeText,
    onOpenPath: vi.fn(),
    onOpenUrl: vi.fn(),
    ...overrides,
  };
  const view = render(<JsonCanvasEditor {...props} />);
  const rerender = (next: Partial<JsonCanvasEditorProps>) => {
    Object.assign(props, next);
    view.rerender(<JsonCanvasEditor {...props} />);
  };
  return { onChangeText, rerender, container: view.container };
}

const cardText = (text: string) => JSON.parse(text).nodes[0].text;
const textArea = () => document.querySelector<HTMLTextAreaElement>(".json-canvas-node-textarea");

async function beginEditing() {
  const preview = await screen.findByText("Hi");
  fireEvent.doubleClick(preview);
  return textArea()!;
}

// The first render loads the markdown renderer, which takes seconds on a loaded machine.
describe("JsonCanvasEditor", { timeout: 30_000 }, () => {
  it("commits every keystroke, and undo and redo step through them one at a time", async () => {
    const { onChangeText } = setup();
    const area = await beginEditing();
    fireEvent.change(area, { target: { value: "Hi!" } });
    fireEvent.change(textArea()!, { target: { value: "Hi!!" } });
    expect(onChangeText.mock.calls.map(([text]) => cardText(text))).toEqual(["Hi!", "Hi!!"]);
    // Keys the editor does not know and values it cannot hold are written back as they were.
    expect(onChangeText.mock.calls[1]![0]).toContain('"meta": {\n    "2": 1e400\n  }');

    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    expect(cardText(onChangeText.mock.lastCall![0])).toBe("Hi!");
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    expect(onChangeText.mock.lastCall![0]).toBe(BOARD);
    expect(screen.getByRole("button", { name: "Undo" }).hasAttribute("disabled")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Redo" }));
    expect(cardText(onChangeText.mock.lastCall![0])).toBe("Hi!");
  });

  it("ignores late echoes of its own reports, and shows a text from disk", async () => {
    const { onChangeText, rerender } = setup();
    const area = await beginEditing();
    fireEvent.change(area, { target: { value: "Hi!" } });
    fireEvent.change(textArea()!, { target: { value: "Hi!!" } });
    const [first, second] = onChangeText.mock.calls.map(([text]) => text as string);
    rerender({ contentText: first });
    expect(textArea()!.value).toBe("Hi!!");
    rerender({ contentText: second });
    expect(textArea()!.value).toBe("Hi!!");
    rerender({ contentText: BOARD.replace('"Hi"', '"From disk"') });
    expect(textArea()!.value).toBe("From disk");
    expect(onChangeText).toHaveBeenCalledTimes(2);
  });

  it("starts another canvas with an empty history", async () => {
    const { rerender } = setup();
    fireEvent.change(await beginEditing(), { target: { value: "Hi!" } });
    expect(screen.getByRole("button", { name: "Undo" }).hasAttribute("disabled")).toBe(false);
    rerender({ filePath: "/n/other.canvas", contentText: BOARD.replace('"Hi"', '"Other"') });
    await screen.findByText("Other");
    expect(screen.getByRole("button", { name: "Undo" }).hasAttribute("disabled")).toBe(true);
  });

  it("shows an invalid canvas read-only with its error and reports nothing", async () => {
    const { onChangeText, container } = setup({ contentText: '{"nodes": [,]}' });
    expect(screen.getByRole("alert").textContent).toMatch(/^Invalid JSON Canvas: .* The canvas stays read-only until the file is valid; nothing is written until then\.$/);
    const shell = container.querySelector(".json-canvas-editor-shell")!;
    expect(shell.classList.contains("is-readonly")).toBe(true);
    act(() => {
      fireEvent.keyDown(shell, { key: "t" });
      fireEvent.paste(shell, { clipboardData: { getData: () => "pasted" } });
      fireEvent.click(screen.getByRole("button", { name: "Text card" }));
    });
    expect(container.querySelectorAll(".react-flow__node")).toHaveLength(0);
    expect(onChangeText).not.toHaveBeenCalled();
  });

  it("adds cards with the keys and pastes, and leaves keys typed into a card alone", async () => {
    const { onChangeText, container } = setup();
    const shell = container.querySelector(".json-canvas-editor-shell")!;
    fireEvent.keyDown(shell, { key: "T" });
    fireEvent.paste(shell, { clipboardData: { getData: () => "  https://example.org \n" } });
    const written = JSON.parse(onChangeText.mock.lastCall![0]);
    expect(written.nodes.map((node: { type: string }) => node.type)).toEqual(["text", "text", "link"]);
    expect(written.nodes[1]).toMatchObject({ x: 80, y: 80, text: "" });
    expect(written.nodes[2].url).toBe("https://example.org");
    const area = await beginEditing();
    fireEvent.keyDown(area, { key: "t" });
    fireEvent.paste(area, { clipboardData: { getData: () => "x" } });
    expect(onChangeText).toHaveBeenCalledTimes(2);
  });
});
