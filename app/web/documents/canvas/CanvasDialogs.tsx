// The canvas editor's dialogs: search, the file picker and the one-line prompt (file names).

import { useCallback, useRef, useState, type FormEvent, type ReactElement } from "react";
import { Button, Command, CommandEmpty, CommandInput, CommandItem, CommandList, Dialog, DialogContent, DialogFooter, DialogTitle, Input } from "../../shell/ui";
import { canvasCardLabel, searchCards, type FlowNode } from "./canvasOperations";

export interface AvailableFile {
  title: string;
  relPath: string;
}

export function CanvasSearchDialog({
  open,
  query,
  nodes,
  onQueryChange,
  onOpenChange,
  onChoose,
}: {
  open: boolean;
  query: string;
  nodes: FlowNode[];
  onQueryChange: (query: string) => void;
  onOpenChange: (open: boolean) => void;
  onChoose: (id: string) => void;
}) {
  const results = open ? searchCards(nodes, query) : [];
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="json-canvas-dialog p-0" showCloseButton={false}>
        <DialogTitle className="sr-only">Search canvas</DialogTitle>
        <Command shouldFilter={false}>
          <CommandInput placeholder="Search canvas..." value={query} onValueChange={onQueryChange} />
          <CommandList>
            <CommandEmpty>No cards found.</CommandEmpty>
            {results.map((node) => (
              <CommandItem key={node.id} value={node.id} onSelect={() => onChoose(node.id)}>
                <span className="truncate">{canvasCardLabel(node.data.canvasNode)}</span>
              </CommandItem>
            ))}
          </CommandList>
        </Command>
      </DialogContent>
    </Dialog>
  );
}

export function CanvasFilePicker({
  mode,
  files,
  onClose,
  onChoose,
  onChooseFromSystem,
}: {
  mode: "note" | "media" | null;
  files: AvailableFile[];
  onClose: () => void;
  onChoose: (relPath: string) => void;
  onChooseFromSystem: () => void;
}) {
  return (
    <Dialog open={mode !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="json-canvas-dialog p-0" showCloseButton={false}>
        <DialogTitle className="sr-only">{mode === "note" ? "Choose a note" : "Choose a media file"}</DialogTitle>
        <Command>
          <CommandInput placeholder={mode === "note" ? "Search notes..." : "Search media..."} />
          <CommandList>
            <CommandEmpty>No matching files.</CommandEmpty>
            {files.map((file) => (
              <CommandItem key={file.relPath} value={`${file.title} ${file.relPath}`} onSelect={() => onChoose(file.relPath)}>
                <span className="truncate">{file.relPath}</span>
              </CommandItem>
            ))}
          </CommandList>
          <button type="button" className="json-canvas-picker-footer" onClick={onChooseFromSystem}>
            {mode === "note" ? "Choose note from filesystem…" : "Choose file from filesystem…"}
          </button>
        </Command>
      </DialogContent>
    </Dialog>
  );
}

interface PromptRequest {
  title: string;
  value: string;
  resolve: (answer: string | null) => void;
}

/** A one-line question answered with the text, or null when cancelled. */
export function usePrompt(): [(title: string, value: string) => Promise<string | null>, ReactElement] {
  const [request, setRequest] = useState<PromptRequest | null>(null);
  const [text, setText] = useState("");
  const current = useRef<PromptRequest | null>(null);
  const ask = useCallback((title: string, value: string) => {
    current.current?.resolve(null);
    return new Promise<string | null>((resolve) => {
      const next = { title, value, resolve };
      current.current = next;
      setText(value);
      setRequest(next);
    });
  }, []);
  const finish = (answer: string | null) => {
    current.current?.resolve(answer);
    current.current = null;
    setRequest(null);
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    finish(text);
  };
  const dialog = (
    <Dialog open={request !== null} onOpenChange={(open) => !open && finish(null)}>
      <DialogContent className="json-canvas-dialog" showCloseButton={false}>
        <form className="json-canvas-prompt" onSubmit={submit}>
          <DialogTitle>{request?.title ?? ""}</DialogTitle>
          <Input aria-label={request?.title ?? ""} value={text} autoFocus onChange={(event) => setText(event.target.value)} />
          <DialogFooter>
            <Button type="button" variant="outline" onClick={() => finish(null)}>
              Cancel
            </Button>
            <Button type="submit">OK</Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
  return [ask, dialog];
}
