// The twelve callout icons (16 x 16, one path each), shared by the rendered HTML and the editor
// theme, which paints them through CSS masks.

export type CalloutIconName =
  | "note"
  | "tip"
  | "important"
  | "warning"
  | "caution"
  | "success"
  | "question"
  | "failure"
  | "bug"
  | "example"
  | "quote"
  | "todo";

export const CALLOUT_ICON_PATHS: Record<CalloutIconName, string> = {
  note: "M11.3 1.3a1 1 0 0 1 1.4 0l2 2a1 1 0 0 1 0 1.4L5.4 14H2v-3.4zM10 4.4 3.5 10.9v1.6h1.6L11.6 6z",
  tip: "M8 1a5 5 0 0 0-3 9v2h6v-2a5 5 0 0 0-3-9zM6 13h4v1.2a.8.8 0 0 1-.8.8H6.8a.8.8 0 0 1-.8-.8z",
  important: "M8 1a7 7 0 1 0 0 14A7 7 0 0 0 8 1zM7 4h2v5H7zm0 6.5h2v2H7z",
  warning: "M8 1 0 15h16zM7 6h2v4.5H7zm0 5.5h2v2H7z",
  caution: "M5 1h6l4 4v6l-4 4H5l-4-4V5zm2 3v5h2V4zm0 6.5v2h2v-2z",
  success: "M13.6 3.3 15 4.7l-9 9-5-5 1.4-1.4L6 10.9z",
  question:
    "M8 1a7 7 0 1 0 0 14A7 7 0 0 0 8 1zm0 12a1 1 0 1 1 0-2 1 1 0 0 1 0 2zm1.1-4.2c-.5.3-.6.5-.6 1.2h-1.8c0-1.2.4-1.8 1.2-2.3.5-.3.9-.6.9-1.1a1 1 0 0 0-2 0H5a2.9 2.9 0 0 1 5.8 0c0 1.1-.7 1.7-1.7 2.2z",
  failure: "M3.1 1.7 8 6.6l4.9-4.9 1.4 1.4L9.4 8l4.9 4.9-1.4 1.4L8 9.4l-4.9 4.9-1.4-1.4L6.6 8 1.7 3.1z",
  bug: "M5 4a3 3 0 0 1 6 0zM3 5.5h10V10a5 5 0 0 1-10 0zM0 7h3v1.5H0zm13 0h3v1.5h-3zM0 11h3v1.5H0zm13 0h3v1.5h-3z",
  example: "M1 1.5h3v3H1zm5 1h9V4H6zM1 6.5h3v3H1zm5 1h9V9H6zm-5 4h3v3H1zm5 1h9V14H6z",
  quote: "M1.5 3H7v5.5L5 13H2.8l2-4.5H1.5zm7.5 0h5.5v5.5l-2 4.5h-2.2l2-4.5H9z",
  todo: "M8 1a7 7 0 1 0 0 14A7 7 0 0 0 8 1zm-1.2 10.1L3.6 7.9 5 6.5l1.8 1.8L11 4.1l1.4 1.4z",
};

/** The icon as inline SVG, for rendered callouts. */
export function calloutIconSvg(name: CalloutIconName): string {
  return `<svg viewBox="0 0 16 16" width="16" height="16" fill="currentColor" aria-hidden="true"><path fill-rule="evenodd" d="${CALLOUT_ICON_PATHS[name]}"/></svg>`;
}

/** The icon as a CSS url() of an SVG data URL, filled black, for mask images. */
export function calloutIconMaskUrl(name: CalloutIconName): string {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><path fill="black" fill-rule="evenodd" d="${CALLOUT_ICON_PATHS[name]}"/></svg>`;
  const encoded = svg.replace(/</g, "%3C").replace(/>/g, "%3E").replace(/#/g, "%23").replace(/"/g, "'");
  return `url("data:image/svg+xml,${encoded}")`;
}
