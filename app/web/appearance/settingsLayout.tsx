// The small layout parts every settings page uses: sections, rows, switch rows and error text.

import { useId, type ReactNode } from "react";
import { Switch } from "../shell/ui";

export function SettingsSection({ title, lead, children }: { title: string; lead?: ReactNode; children?: ReactNode }) {
  return (
    <section className="settings-panel-section">
      <div className="settings-panel-section-heading">
        <h3 className="settings-panel-section-title">{title}</h3>
        {lead !== undefined && <p className="settings-panel-section-lead">{lead}</p>}
      </div>
      {children}
    </section>
  );
}

export interface SettingsRowProps {
  label: ReactNode;
  description?: ReactNode;
  children: ReactNode | ((labelId: string, descriptionId: string | undefined) => ReactNode);
  align?: "center" | "start";
  controlClassName?: string;
}

export function SettingsRow({ label, description, children, align = "center", controlClassName }: SettingsRowProps) {
  const labelId = useId();
  const descriptionId = useId();
  const hasDescription = description !== undefined;
  const control = typeof children === "function" ? children(labelId, hasDescription ? descriptionId : undefined) : children;
  const extra = controlClassName?.trim();
  return (
    <div className={`settings-panel-row${align === "start" ? " settings-panel-row-start" : ""}`}>
      <div className="settings-panel-row-label">
        <span className="settings-panel-row-title" id={labelId}>
          {label}
        </span>
        {hasDescription && (
          <span className="settings-panel-row-desc" id={descriptionId}>
            {description}
          </span>
        )}
      </div>
      <div className={`settings-panel-row-control${extra ? ` ${extra}` : ""}`}>{control}</div>
    </div>
  );
}

export function SettingsSwitchRow({
  checked,
  disabled = false,
  onCheckedChange,
  "aria-labelledby": labelledBy,
}: {
  checked: boolean;
  disabled?: boolean;
  onCheckedChange: (checked: boolean) => void;
  "aria-labelledby"?: string;
}) {
  return <Switch checked={checked} disabled={disabled} onCheckedChange={onCheckedChange} aria-labelledby={labelledBy} />;
}

/** The error's message, a non-blank string as it is, else the fallback. */
export function settingsErrorText(error: unknown, fallback: string): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string" && error.trim() !== "") return error;
  return fallback;
}
