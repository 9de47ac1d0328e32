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

/** The images the system clipboard holds, one file for each item that offers an image type. */
export async function clipboardImageFiles(clipboard: Pick<Clipboard, "read"> | undefined): Promise<File[]> {
  if (!clipboard?.read) return [];
  const files: File[] = [];
  for (const item of await clipboard.read()) {
    const type = item.types.find(isImageType);
    if (type) files.push(new File([await item.getType(type)], "image", { type: type.toLowerCase() }));
  }
  return files;
}

/** A paste event without files or any text the library would paste (at most HTML). */
const carriesNoText = (data: DataTransfer | null) =>
  !!data && data.files.length === 0 && !data.getData("text/plain") && !data.getData("text/uri-list");

export function imagePasteAndDrop(getImporter: () => ((files: File[]) => void) | undefined): Extension {
  return EditorView.domEventHandlers({
    paste(event, view) {
      const importer = getImporter();
      if (view.state.readOnly || !importer) return false;
      const files = collectImageFiles(event.clipboardData);
      if (files.length > 0) {
        event.preventDefault();
        importer(files);
        return true;
      }
      // WebKitGTK hands a pasted image over without its file: a screenshot as an empty transfer, an
      // image copied from a web page as its HTML alone. The image is read from the clipboard
      // itself; with none there, nothing is pasted, as the library would paste nothing either.
      if (!carriesNoText(event.clipboardData)) return false;
      event.preventDefault();
      clipboardImageFiles(navigator.clipboard).then(
        (found) => found.length > 0 && importer(found),
        () => undefined,
      );
      return true;
    },
    drop(event, view) {
      const importer = getImporter();
      if (view.state.readOnly || !importer) return false;
      const files = collectImageFiles(event.dataTransfer);
      if (files.length === 0) return false;
      // On a live table's cell the table has put the cursor in the cell's text already; the
      // point there maps to the table's edge in the note.
      const onCell = !!(event.target as Element | null)?.closest?.(".cm-live-table-wrap [data-table-row][data-table-col]");
      const pos = onCell ? null : view.posAtCoords({ x: event.clientX, y: event.clientY });
      event.preventDefault();
      if (pos !== null) view.dispatch({ selection: { anchor: pos } });
      view.focus();
      importer(files);
      return true;
    },
  });
}
