// The palette is derived again on every appearance change (and for both appearances on the
// first paint), so it must stay far below a frame.
import { bench, describe } from "vitest";
import { DEFAULT_APP_SETTINGS } from "../appSettings";
import { buildThemeStylesheets } from "./themeStylesheets";
import { deriveThemePalette, resolveThemeWithOverrides } from "./themeModel";

describe("theme palette", () => {
  bench("deriveThemePalette, light", () => {
    deriveThemePalette({ background: "#f7f2eb", foreground: "#1c120d", accent: "#8e6024" }, "light", 63);
  });
  bench("deriveThemePalette, dark", () => {
    deriveThemePalette({ background: "#14110f", foreground: "#f3ede7", accent: "#e0b779" }, "dark", 37);
  });
  bench("resolveThemeWithOverrides, custom accent", () => {
    resolveThemeWithOverrides("nord", { accent: "#ff8800", background: "#2e3440", foreground: "#d8dee9", contrast: 70 });
  });
  bench("colours stylesheet of both appearances", () => {
    buildThemeStylesheets({ ...DEFAULT_APP_SETTINGS, lightThemeOverrides: { ...DEFAULT_APP_SETTINGS.lightThemeOverrides, contrast: 60 } });
  });
});
