// The math renderer as a script of its own, which the host runs when a render needs it
// (see lazyParts.ts).
import katex from "katex";
import type { PartLibraries } from "./lazyParts";

const parts: PartLibraries = window.OrvexQuickLookParts ?? {};
parts.math = katex;
window.OrvexQuickLookParts = parts;
