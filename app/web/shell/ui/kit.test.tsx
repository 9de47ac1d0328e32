import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState, type ReactElement } from "react";
import { describe, expect, it } from "vitest";
import {
  Button,
  Checkbox,
  Combobox,
  ComboboxContent,
  ComboboxEmpty,
  ComboboxGroup,
  ComboboxInput,
  ComboboxItem,
  ComboboxItemIndicator,
  ComboboxLabel,
  ComboboxList,
  ComboboxSeparator,
  ComboboxStatus,
  ComboboxTrigger,
  ComboboxTriggerIcon,
  Command,
  CommandEmpty,
  CommandGroup,
  CommandInput,
  CommandItem,
  CommandList,
  CommandSeparator,
  CommandShortcut,
  ContextMenu,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuSeparator,
  ContextMenuSub,
  ContextMenuSubContent,
  ContextMenuSubTrigger,
  ContextMenuTrigger,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
  Input,
  Popover,
  PopoverContent,
  PopoverDescription,
  PopoverHeader,
  PopoverTitle,
  PopoverTrigger,
  Select,
  SelectContent,
  SelectGroup,
  SelectItem,
  SelectTrigger,
  SelectValue,
  Separator,
  Slider,
  Switch,
  ToggleGroup,
  ToggleGroupItem,
  Tooltip,
  TooltipContent,
  TooltipTrigger,
  buttonVariants,
  cn,
} from "./index";

const MARK = "caller-mark";

// Each case renders parts (open where they live in a portal), every one with the caller's class;
// the listed slots must all be present and carry that class.
const slotCases: Array<[string, () => ReactElement, string[]]> = [
  ["button", () => <Button className={MARK}>Go</Button>, ["button"]],
  ["input", () => <Input className={MARK} />, ["input"]],
  ["separator", () => <Separator className={MARK} />, ["separator"]],
  ["checkbox", () => <Checkbox className={MARK} defaultChecked />, ["checkbox"]],
  ["switch", () => <Switch className={MARK} />, ["switch"]],
  ["slider", () => <Slider className={MARK} defaultValue={[20]} />, ["slider"]],
  [
    "dialog",
    () => (
      <Dialog open>
        <DialogContent className={MARK}>
          <DialogHeader className={MARK}>
            <DialogTitle className={MARK}>Title</DialogTitle>
            <DialogDescription className={MARK}>Text</DialogDescription>
          </DialogHeader>
          <DialogFooter className={MARK} />
        </DialogContent>
      </Dialog>
    ),
    ["dialog-content", "dialog-header", "dialog-title", "dialog-description", "dialog-footer"],
  ],
  [
    "command",
    () => (
      <Command className={MARK}>
        <CommandInput className={MARK} />
        <CommandList className={MARK}>
          <CommandGroup className={MARK} heading="Files">
            <CommandItem className={MARK}>
              a.md<CommandShortcut className={MARK}>Ctrl+O</CommandShortcut>
            </CommandItem>
          </CommandGroup>
          <CommandSeparator className={MARK} alwaysRender />
          <CommandEmpty>No results</CommandEmpty>
        </CommandList>
      </Command>
    ),
    ["command", "command-input", "command-list", "command-group", "command-item", "command-shortcut", "command-separator"],
  ],
  [
    "dropdown menu",
    () => (
      <DropdownMenu open>
        <DropdownMenuTrigger className={MARK}>Menu</DropdownMenuTrigger>
        <DropdownMenuContent className={MARK}>
          <DropdownMenuGroup className={MARK}>
            <DropdownMenuLabel className={MARK}>Label</DropdownMenuLabel>
            <DropdownMenuItem className={MARK}>Item</DropdownMenuItem>
            <DropdownMenuCheckboxItem className={MARK} checked>
              Check
            </DropdownMenuCheckboxItem>
          </DropdownMenuGroup>
          <DropdownMenuSeparator className={MARK} />
        </DropdownMenuContent>
      </DropdownMenu>
    ),
    [
      "dropdown-menu-trigger",
      "dropdown-menu-content",
      "dropdown-menu-group",
      "dropdown-menu-label",
      "dropdown-menu-item",
      "dropdown-menu-checkbox-item",
      "dropdown-menu-separator",
    ],
  ],
  [
    "context menu",
    () => (
      <ContextMenu open>
        <ContextMenuTrigger className={MARK}>Area</ContextMenuTrigger>
        <ContextMenuContent className={MARK}>
          <ContextMenuItem className={MARK}>Item</ContextMenuItem>
          <ContextMenuSeparator className={MARK} />
          <ContextMenuSub open>
            <ContextMenuSubTrigger className={MARK}>More</ContextMenuSubTrigger>
            <ContextMenuSubContent className={MARK}>
              <ContextMenuItem>Nested</ContextMenuItem>
            </ContextMenuSubContent>
          </ContextMenuSub>
        </ContextMenuContent>
      </ContextMenu>
    ),
    ["context-menu-trigger", "context-menu-content", "context-menu-item", "context-menu-separator", "context-menu-sub-trigger", "context-menu-sub-content"],
  ],
  [
    "tooltip",
    () => (
      <Tooltip open>
        <TooltipTrigger className={MARK}>Hover</TooltipTrigger>
        <TooltipContent className={MARK}>Tip</TooltipContent>
      </Tooltip>
    ),
    ["tooltip-trigger", "tooltip-content"],
  ],
  [
    "popover",
    () => (
      <Popover open>
        <PopoverTrigger className={MARK}>Open</PopoverTrigger>
        <PopoverContent className={MARK}>
          <PopoverHeader className={MARK}>
            <PopoverTitle className={MARK}>Title</PopoverTitle>
            <PopoverDescription className={MARK}>Text</PopoverDescription>
          </PopoverHeader>
        </PopoverContent>
      </Popover>
    ),
    ["popover-trigger", "popover-content", "popover-header", "popover-title", "popover-description"],
  ],
  [
    "select",
    () => (
      <Select open defaultValue="a">
        <SelectTrigger className={MARK}>
          <SelectValue className={MARK} />
        </SelectTrigger>
        <SelectContent className={MARK}>
          <SelectGroup className={MARK}>
            <SelectItem className={MARK} value="a">
              A
            </SelectItem>
          </SelectGroup>
        </SelectContent>
      </Select>
    ),
    ["select-trigger", "select-value", "select-content", "select-group", "select-item"],
  ],
  [
    "combobox",
    () => (
      <Combobox open items={["Inter", "Lora"]}>
        <ComboboxTrigger className={MARK}>
          Font
          <ComboboxTriggerIcon className={MARK} />
        </ComboboxTrigger>
        <ComboboxContent className={MARK}>
          <ComboboxInput className={MARK} />
          <ComboboxStatus className={MARK}>2 fonts</ComboboxStatus>
          <ComboboxEmpty className={MARK}>None</ComboboxEmpty>
          <ComboboxList className={MARK}>
            <ComboboxGroup className={MARK}>
              <ComboboxLabel className={MARK}>Installed</ComboboxLabel>
              <ComboboxItem className={MARK} value="Inter">
                Inter
                <ComboboxItemIndicator className={MARK} />
              </ComboboxItem>
            </ComboboxGroup>
            <ComboboxSeparator className={MARK} />
          </ComboboxList>
        </ComboboxContent>
      </Combobox>
    ),
    [
      "combobox-trigger",
      "combobox-trigger-icon",
      "combobox-content",
      "combobox-input",
      "combobox-status",
      "combobox-list",
      "combobox-group",
      "combobox-label",
      "combobox-item",
      "combobox-separator",
    ],
  ],
  [
    "toggle group",
    () => (
      <ToggleGroup className={MARK}>
        <ToggleGroupItem className={MARK} value="light">
          Light
        </ToggleGroupItem>
      </ToggleGroup>
    ),
    ["toggle-group", "toggle-group-item"],
  ],
];

const slot = (name: string) => document.querySelector<HTMLElement>(`[data-slot="${name}"]`);

describe("UI kit data slots", () => {
  it.each(slotCases)("%s parts carry their data-slot and the caller's class", (_name, ui, slots) => {
    render(ui());
    for (const name of slots) {
      const element = slot(name);
      expect(element, name).not.toBeNull();
      expect(element!.className, name).toContain(MARK);
    }
  });
});

describe("cn", () => {
  it.each([
    [["h-8 px-2", "h-10"], "px-2 h-10"],
    [["text-sm text-muted-foreground", "text-primary"], "text-sm text-primary"],
    [["text-sm", "text-muted-foreground"], "text-sm text-muted-foreground"],
    [["bg-popover", "bg-surface-float"], "bg-surface-float"],
    [["a", false, null, undefined, ["b", { c: true, d: false }]], "a b c"],
  ] as const)("cn(%j) = %s", (values, expected) => {
    expect(cn(...(values as unknown as string[]))).toBe(expected);
  });

  it("lets a caller's height replace the button's own", () => {
    render(<Button className="h-10">Go</Button>);
    const classes = slot("button")!.className.split(" ");
    expect(classes).toContain("h-10");
    expect(classes).not.toContain("h-8");
  });

  it("adds no classes for a null or unknown variant", () => {
    const base = buttonVariants({ variant: null, size: null });
    expect(base).not.toContain("bg-primary");
    expect(base).not.toContain("h-8");
    expect(buttonVariants({ variant: "nope" as never, size: "icon" })).toContain("size-8");
  });
});

describe("dialogs and menus", () => {
  it("shows the dialog's X control by default and none when asked", () => {
    const { unmount } = render(
      <Dialog open>
        <DialogContent>Body</DialogContent>
      </Dialog>,
    );
    const close = slot("dialog-close")!;
    expect(close.className).toContain("absolute");
    expect(close.querySelector(".sr-only")?.textContent).toBe("Close");
    unmount();
    render(
      <Dialog open>
        <DialogContent showCloseButton={false}>Body</DialogContent>
      </Dialog>,
    );
    expect(slot("dialog-close")).toBeNull();
  });

  it("offers a Close button in the footer only when asked", () => {
    render(
      <Dialog open>
        <DialogContent showCloseButton={false}>
          <DialogFooter showCloseButton />
        </DialogContent>
      </Dialog>,
    );
    expect(screen.getByRole("button", { name: "Close" })).toBeTruthy();
  });

  it("gives the sub-menu content its own slot", () => {
    render(slotCases.find(([name]) => name === "context menu")![1]());
    expect(document.querySelectorAll('[data-slot="context-menu-sub-content"]')).toHaveLength(1);
    expect(document.querySelectorAll('[data-slot="context-menu-content"]')).toHaveLength(1);
  });

  it("closes a dropdown menu on Escape and gives focus back to its trigger", async () => {
    render(
      <DropdownMenu>
        <DropdownMenuTrigger>Options</DropdownMenuTrigger>
        <DropdownMenuContent>
          <DropdownMenuItem>Full width</DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>,
    );
    const trigger = screen.getByText("Options");
    await act(async () => {
      fireEvent.click(trigger);
    });
    expect(screen.queryByText("Full width")).not.toBeNull();
    await act(async () => {
      fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    });
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 20));
    });
    expect(screen.queryByText("Full width")).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });
});

describe("form controls", () => {
  it("marks the switch size and toggles it", async () => {
    render(<Switch size="sm" />);
    const root = slot("switch")!;
    expect(root.dataset.size).toBe("sm");
    expect(root.hasAttribute("data-unchecked")).toBe(true);
    await act(async () => {
      fireEvent.click(root);
    });
    expect(root.hasAttribute("data-checked")).toBe(true);
  });

  it.each([
    ["value [40]", { value: [40] }, 1],
    ["defaultValue [20, 80]", { defaultValue: [20, 80] }, 2],
    ["neither", {}, 2],
  ])("renders one thumb per value for %s", (_name, props, count) => {
    render(<Slider {...props} />);
    expect(document.querySelectorAll('[data-slot="slider-thumb"]')).toHaveLength(count);
  });

  it("keeps keyboard focus on a controlled slider's thumb while its value changes", async () => {
    function Controlled() {
      const [value, setValue] = useState([30]);
      return <Slider value={value} onValueChange={(next) => setValue(next as number[])} />;
    }
    render(<Controlled />);
    const input = document.querySelector<HTMLInputElement>('[data-slot="slider-thumb"] input')!;
    input.focus();
    await act(async () => {
      fireEvent.keyDown(input, { key: "ArrowRight" });
    });
    await act(async () => {
      fireEvent.keyDown(document.activeElement!, { key: "ArrowRight" });
    });
    expect(document.activeElement).toBe(input);
    expect(input.value).toBe("32");
  });

  it("gives toggle items the group's size over their own", () => {
    render(
      <ToggleGroup size="sm">
        <ToggleGroupItem value="a" size="lg">
          A
        </ToggleGroupItem>
      </ToggleGroup>,
    );
    const item = slot("toggle-group-item")!;
    expect(item.dataset.size).toBe("sm");
    expect(item.className).toContain("h-7");
    expect(item.className).not.toContain("h-9");
  });

  it("renders the select popup above page content and aligned with its trigger", () => {
    render(slotCases.find(([name]) => name === "select")![1]());
    const content = slot("select-content")!;
    expect(content.className).toContain("z-[240]");
    expect(content.dataset.alignTrigger).toBe("true");
  });
});
