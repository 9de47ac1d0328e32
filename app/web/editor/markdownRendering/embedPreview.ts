// The preview of one embed of a note, built by the editor workspace and drawn by the editor and
// the renderer.

export interface EmbedPreview {
  type: "note" | "image" | "excalidraw" | "missing";
  title: string;
  content?: string;
  src?: string;
  relPath?: string;
  contentText?: string;
}

/** Embed previews keyed by the trimmed embed body (the text between "![[" and "]]"). */
export type EmbedPreviews = ReadonlyMap<string, EmbedPreview>;
