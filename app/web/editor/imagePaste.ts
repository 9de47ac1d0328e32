// Images pasted or dropped into a note go to the workspace, which writes them as attachments and
// inserts the links. Nothing happens in a read-only note or without an importer.

import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

const isImageType = (type: string) => type.toLowerCase().startsWith("image/");

/**
 * The image files of a transfer, each once (a file can be listed both as a file and as an item).
 * A file item's file without a type of its own takes the item's.
 */
export function collectImageFiles(data: Pick<DataTransfer, "files" | "items"> | null): File[] {
  if (!data) return [];
  const seen = new Set<string>();
  const files: File[] = [];
  const add = (file: File | null) => {
    if (!file || !isImageType(file.type)) return;
    const key = [file.name, file.type, file.size, file.lastModified].join("\0");
    if (seen.has(key)) return;
    seen.add(key);
    files.push(file);
  };
  for (const file of Array.from(data.files ?? [])) add(file);
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== "file" || !isImageType(item.type)) continue;
    const file = item.getAsFile();
    add(file && !file.type ? new File([file], file.name, { type: item.type, lastModified: file.lastModified }) : file);
  }
  return files;
}

export function imagePasteAndDrop(getImporter: () => ((files: File[]) => void) | undefined): Extension {
  return EditorView.domEventHandlers({
    paste(event, view) {
      const importer = getImporter();
      if (view.state.readOnly || !importer) return false;
      const files = collectImageFiles(event.clipboardData);
      if (files.length === 0) return false;
      event.preventDefault();
      importer(files);
      return true;
    },
    drop(event, view) {
      const importer = getImporter();
      if (view.state.readOnly || !importer) return false;
      const files = collectImageFiles(event.dataTransfer);
      if (files.length === 0) return false;
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      event.preventDefault();
      if (pos !== null) view.dispatch({ selection: { anchor: pos } });
      view.focus();
      importer(files);
      return true;
    },
  });
}
