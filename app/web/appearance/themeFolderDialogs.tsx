// The dialogs of the Appearance page: creating (or exporting to) a theme folder, and the
// confirmation before leaving Source Code with unsaved edits.

import { useEffect, useState } from "react";
import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle, Input } from "../shell/ui";

export function CreateThemeFolderDialog({
  open,
  onOpenChange,
  variant,
  onSubmit,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  variant: "create" | "export";
  onSubmit: (displayName: string) => Promise<unknown>;
}) {
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    setName("");
    setError(null);
    setBusy(false);
  }, [open]);

  const submit = async () => {
    const trimmed = name.trim();
    if (trimmed === "") {
      setError("Enter a name.");
      return;
    }
    setError(null);
    setBusy(true);
    try {
      await onSubmit(trimmed);
      onOpenChange(false);
    } catch (failure) {
      const text = failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
      setError(text !== "" ? text : "Could not create theme folder.");
    } finally {
      setBusy(false);
    }
  };

  const exporting = variant === "export";
  return (
    <Dialog open={open} onOpenChange={(next) => onOpenChange(next)}>
      <DialogContent className="sm:max-w-md" showCloseButton>
        <DialogHeader>
          <DialogTitle>{exporting ? "Save current appearance as new pack" : "Create theme folder"}</DialogTitle>
          <DialogDescription>
            {exporting
              ? "Writes your current appearance settings into a new folder under ~/.orvex/themes/ (copied from App settings)."
              : "A new folder is created under ~/.orvex/themes/ with starter CSS files."}
          </DialogDescription>
        </DialogHeader>
        <label className="flex flex-col gap-1.5 text-sm">
          <span>Display name</span>
          <Input
            value={name}
            placeholder="My theme"
            autoComplete="off"
            disabled={busy}
            aria-invalid={error ? true : undefined}
            onChange={(event) => setName(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                void submit();
              }
            }}
          />
        </label>
        {error && (
          <p role="alert" className="text-sm text-destructive">
            {error}
          </p>
        )}
        <DialogFooter>
          <Button variant="outline" size="sm" className="settings-action-button" disabled={busy} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button size="sm" className="settings-action-button" disabled={busy} onClick={() => void submit()}>
            {busy ? "Creating\u2026" : exporting ? "Save pack" : "Create"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function SwitchToSimpleModeDialog({
  open,
  onOpenChange,
  advancedDirty,
  onConfirm,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  advancedDirty: boolean;
  onConfirm: () => void;
}) {
  return (
    <Dialog open={open} onOpenChange={(next) => onOpenChange(next)}>
      <DialogContent className="sm:max-w-lg" showCloseButton>
        <DialogHeader>
          <DialogTitle>Switch to Simple Mode?</DialogTitle>
          <DialogDescription>
            Orvex will rebuild <span className="font-mono">theme-colors.css</span> and <span className="font-mono">theme-typography.css</span>{" "}
            from your current Customize and Typography settings. Anything in those files that is not represented there will be replaced.
            {advancedDirty && " You have unsaved edits in the source editors; Save first if you want them on disk."}
          </DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" size="sm" className="settings-action-button" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button
            size="sm"
            className="settings-action-button"
            onClick={() => {
              onConfirm();
              onOpenChange(false);
            }}
          >
            Continue
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
