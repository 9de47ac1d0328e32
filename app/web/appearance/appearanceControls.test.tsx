import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DEFAULT_APP_SETTINGS } from "../lib/appSettings";
import { appearanceSettingsOf } from "../settings/store";
import type { SystemFont } from "../shell/hostTypes";
import { fontPickerGroups, typedColor, typographyPresetPatch } from "./appearanceControlModel";
import { ColorControl, ThemeOverrideControls } from "./appearanceControls";

const system = (family: string, isMonospace = false, label = family): SystemFont => ({ family, label, isMonospace, source: "system" });
const FONTS: SystemFont[] = [
  { family: "georgia", label: "Georgia", isMonospace: false, source: "built-in" },
  system("Inter"),
  system("Georgia"),
  system("Menlo", true),
  system("DejaVu Sans Mono", true),
  system("Caf\u00e9 Sans"),
];

// Groups as "Current: a | Suggested: b, c | Installed: d" with "!" marking an unavailable font.
function groupsText(kind: "text" | "code", value: string, fonts = FONTS): string {
  return fontPickerGroups(kind, value, fonts)
    .map((group) => `${group.label}: ${group.items.map((item) => item.label + (item.unavailable ? "!" : "")).join(", ")}`)
    .join(" | ");
}

describe("font picker groups", () => {
  // Georgia never shows under Installed for text fonts, nor Menlo for code fonts (they are built-ins).
  it.each([
    ["text", "Inter", "Current: Inter | Suggested: System Sans, Alegreya, Georgia, System Serif | Installed: Menlo, DejaVu Sans Mono, Café Sans"],
    ["text", "inter", "Current: Inter | Suggested: System Sans, Alegreya, Georgia, System Serif | Installed: Menlo, DejaVu Sans Mono, Café Sans"],
    ["text", "Lora", "Current: Lora! | Suggested: System Sans, Alegreya, Georgia, System Serif | Installed: Inter, Menlo, DejaVu Sans Mono, Café Sans"],
    ["text", "alegreya", "Current: Alegreya | Suggested: System Sans, Georgia, System Serif | Installed: Inter, Menlo, DejaVu Sans Mono, Café Sans"],
    ["code", "sf-mono", "Current: SF Mono | Suggested: Menlo | Installed: DejaVu Sans Mono"],
    ["code", "", "Suggested: SF Mono, Menlo | Installed: DejaVu Sans Mono"],
  ] as const)("%s font %s", (kind, value, expected) => {
    expect(groupsText(kind, value)).toBe(expected);
  });

  it("shows the built-ins alone when the font list failed", () => {
    expect(groupsText("code", "sf-mono", [])).toBe("Current: SF Mono | Suggested: Menlo");
  });

  it("previews a system family in its own face, escaped as a CSS string", () => {
    const [current] = fontPickerGroups("text", 'Evil"\n}', []);
    expect(current.items[0].previewStack.startsWith('"Evil\\"\\a }", -apple-system')).toBe(true);
  });
});

describe("typography presets and colours", () => {
  it.each([
    ["serif-reading", { typographyTheme: "serif-reading", textFont: "alegreya", codeFont: "sf-mono", fontSize: 16 }],
    ["mono-accent", { typographyTheme: "mono-accent", textFont: "system-sans", codeFont: "menlo", fontSize: 14 }],
    ["bogus", { typographyTheme: "system-default", textFont: "system-sans", codeFont: "sf-mono", fontSize: 15 }],
  ])("preset %s", (preset, patch) => {
    expect(typographyPresetPatch(preset)).toEqual(patch);
  });

  it.each([
    ["12", null],
    ["#ABC", "#aabbcc"],
    ["#A1B2C3", "#a1b2c3"],
    ["#12345", null],
    ["abc", null],
  ])("typed colour %s", (text, expected) => {
    expect(typedColor(text)).toBe(expected);
  });

  it("the colour field passes only valid colours on", async () => {
    const onChange = vi.fn();
    render(<ColorControl label="Light accent" value="#8e6024" onChange={onChange} />);
    await act(async () => {
      fireEvent.click(document.querySelector(".settings-color-control-trigger")!);
    });
    const field = document.querySelector<HTMLInputElement>(".settings-color-control-input")!;
    expect(field.value).toBe("#8e6024");
    fireEvent.change(field, { target: { value: "12" } });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: "#ABC" } });
    expect(onChange).toHaveBeenCalledWith("#aabbcc");
    fireEvent.change(screen.getByLabelText("Light accent picker"), { target: { value: "#00ff00" } });
    expect(onChange).toHaveBeenLastCalledWith("#00ff00");
  }, 60000);
});

describe("override controls", () => {
  it("a colour change keeps the other overrides of that appearance", async () => {
    const onUpdate = vi.fn();
    const settings = appearanceSettingsOf({ ...DEFAULT_APP_SETTINGS });
    render(<ThemeOverrideControls mode="dark" settings={settings} onUpdate={onUpdate} />);
    await act(async () => {
      fireEvent.click(document.querySelectorAll(".settings-color-control-trigger")[2]);  // the foreground trigger
    });
    const field = document.querySelector<HTMLInputElement>(".settings-color-control-input")!;
    expect(field.getAttribute("aria-label")).toBe("Dark foreground");
    fireEvent.change(field, { target: { value: "#eeeeee" } });
    expect(onUpdate).toHaveBeenCalledWith({ darkThemeOverrides: { ...settings.darkThemeOverrides, foreground: "#eeeeee" } });
  }, 60000);
});
