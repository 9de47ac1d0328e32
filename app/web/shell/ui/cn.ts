import { clsx, type ClassValue } from "clsx";
import { extendTailwindMerge } from "tailwind-merge";

/**
 * The colour tokens of the shell's stylesheet (styles.css maps each onto the theme palette).
 * tailwind-merge is told about them explicitly, so a class such as "text-muted-foreground" is
 * always read as a colour and never confused with a font-size token like "text-sm".
 */
export const THEME_COLOR_TOKENS = [
  "background",
  "foreground",
  "card",
  "card-foreground",
  "popover",
  "popover-foreground",
  "primary",
  "primary-foreground",
  "secondary",
  "secondary-foreground",
  "muted",
  "muted-foreground",
  "accent",
  "accent-foreground",
  "destructive",
  "destructive-foreground",
  "border",
  "input",
  "ring",
  "surface",
  "surface-float",
] as const;

const twMerge = extendTailwindMerge({
  extend: {
    theme: {
      color: [...THEME_COLOR_TOKENS],
    },
  },
});

/** Joins class values as clsx does, then lets the last of conflicting utilities win. */
export function cn(...values: ClassValue[]): string {
  return twMerge(clsx(values));
}
