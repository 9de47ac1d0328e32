// Asks what to do with edits that could not be saved before a tab or the window closes.

import { baseName } from "../shell/pathHelpers";
import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../shell/ui";
import type { DiscardChoice, DiscardRequest } from "./documentController";

function reasonOf(request: DiscardRequest): string {
  const [only] = request.documents;
  if (request.documents.length !== 1 || !only) {
    return `${request.documents.length} documents have changes that are not saved.`;
  }
  const name = baseName(only.path) || "untitled";
  if (only.conflict) return `${name} changed on disk and has changes that are not saved.`;
  if (only.missing && only.error) return `${name} is gone from disk and has changes that are not saved: ${only.error}`;
  if (only.missing) return `${name} is gone from disk (deleted or moved) and has changes that are not saved.`;
  if (only.error) return `${name} has changes that are not saved: ${only.error}`;
  return `${name} has changes that are not saved.`;
}

export function DiscardChangesDialog({
  request,
  onChoose,
}: {
  request: DiscardRequest | null;
  onChoose: (choice: DiscardChoice) => void;
}) {
  return (
    <Dialog open={request !== null} onOpenChange={(open) => (!open ? onChoose("cancel") : undefined)}>
      {request && (
        <DialogContent className="discard-changes-dialog" showCloseButton={false}>
          <DialogHeader>
            <DialogTitle>unsaved changes</DialogTitle>
            <DialogDescription>{reasonOf(request)}</DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="outline" onClick={() => onChoose("cancel")}>
              cancel
            </Button>
            <Button variant="destructive" onClick={() => onChoose("discard")}>
              discard
            </Button>
            {request.canOverwrite && <Button onClick={() => onChoose("overwrite")}>overwrite</Button>}
          </DialogFooter>
        </DialogContent>
      )}
    </Dialog>
  );
}
