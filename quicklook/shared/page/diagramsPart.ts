// The diagram renderer as a script of its own, which the host runs when a render needs it
// (see lazyParts.ts).
import * as diagrams from "beautiful-mermaid";
import type { PartLibraries } from "./lazyParts";

const parts: PartLibraries = window.OrvexQuickLookParts ?? {};
parts.diagrams = diagrams;
window.OrvexQuickLookParts = parts;
