import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "./ErrorBoundary";
import { EditorOptionsMenu } from "./mainWindow/editorViewControls";

afterEach(() => vi.restoreAllMocks());

describe("ErrorBoundary", () => {
  it("keeps a part that throws while drawing to itself, and draws it again on retry", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    let fail = true;
    function Fragile() {
      if (fail) throw new Error("broken part");
      return <span>part drawn</span>;
    }
    function Window() {
      const [typed, setTyped] = useState("unsaved words");
      return (
        <div>
          <ErrorBoundary name="options menu">
            <Fragile />
          </ErrorBoundary>
          <textarea aria-label="note" value={typed} onChange={(event) => setTyped(event.target.value)} />
        </div>
      );
    }
    render(<Window />);
    expect(screen.getByRole("alert").textContent).toContain("the options menu failed to draw");
    expect((screen.getByLabelText("note") as HTMLTextAreaElement).value).toBe("unsaved words");
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "retry" }));
    expect(screen.getByText("part drawn")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("EditorOptionsMenu", () => {
  it("opens with its label and check items, and a check item sets its option", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const onSetShowLineNumbers = vi.fn();
    render(
      <EditorOptionsMenu
        fullWidth={false}
        showLineNumbers={false}
        gutter
        highlightActiveLine={false}
        markdownTablesFitWidth={false}
        onSetFullWidth={() => {}}
        onSetShowLineNumbers={onSetShowLineNumbers}
        onSetGutter={() => {}}
        onSetHighlightActiveLine={() => {}}
        onSetMarkdownTablesFitWidth={() => {}}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Options" }));
    expect(await screen.findByText("Editor options")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("menuitemcheckbox", { name: "Line numbers" }));
    expect(onSetShowLineNumbers).toHaveBeenCalledWith(true);
    expect(errors).not.toHaveBeenCalled();
  });
});
