// The settings window's layout pieces that every settings page builds on: a titled section, a
// labelled row with its control, the switch of a row, and the error text of a failed step.

import { useId, type ReactNode } from "react";
import { Switch } from "../shell/ui";

export function SettingsSection({ title, lead, children }: { title: string; lead?: string; children?: ReactNode }) {
  return (
    <section className="settings-panel-section">
      <div className="settings-panel-section-heading">
        <h3 className="settings-panel-section-title">{title}</h3>
        {lead ? <p className="settings-panel-section-lead">{lead}</p> : null}
      </div>
      {children}
    </section>
  );
}

export interface SettingsRowProps {
  label: string;
  description?: string;
  align?: "center" | "start";
  controlClassName?: string;
  children?: ReactNode | ((titleId: string, descriptionId?: string) => ReactNode);
}

export function SettingsRow({ label, description, align = "center", controlClassName, children }: SettingsRowProps) {
  const titleId = useId();
  const descriptionId = useId();
  const control = typeof children === "function" ? children(titleId, description ? descriptionId : undefined) : children;
  return (
    <div className={align === "start" ? "settings-panel-row settings-panel-row-start" : "settings-panel-row"}>
      <div className="settings-panel-row-label">
        <span className="settings-panel-row-title" id={titleId}>
          {label}
        </span>
        {description ? (
          <span className="settings-panel-row-desc" id={descriptionId}>
            {description}
          </span>
        ) : null}
      </div>
      <div className={controlClassName ? `settings-panel-row-control ${controlClassName}` : "settings-panel-row-control"}>
        {control}
      </div>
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

/** The message of an error object, a rejection text that is not blank (as it is), else the fallback. */
export function settingsErrorText(error: unknown, fallback: string): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string" && error.trim() !== "") return error;
  return fallback;
}
