// The editor view controls of the title bar: the live-preview/source and reading/editing toggles,
// the editor options menu, and the quiet text actions.

import { BookOpen, Code, EllipsisVertical, Eye, Pencil, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useMemo, type ReactNode } from "react";
import { useAppSettings } from "../../settings/AppSettingsProvider";
import type { AppSettings } from "../../lib/appSettings";
import { onMenuAction } from "../commands";
import { ErrorBoundary } from "../ErrorBoundary";
import {
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
  Tooltip,
  TooltipContent,
  TooltipTrigger,
} from "../ui";
import { reportTo } from "../errorSink";

export type EditorViewSettings = Pick<
  AppSettings,
  | "editorViewMode"
  | "readingMode"
  | "propertiesInDocument"
  | "fontSize"
  | "showLineNumbers"
  | "fullWidth"
  | "gutter"
  | "highlightActiveLine"
  | "markdownTablesFitWidth"
>;

export function useEditorViewSettings() {
  const { settings, updateSettings } = useAppSettings();
  const {
    editorViewMode,
    readingMode,
    propertiesInDocument,
    fontSize,
    showLineNumbers,
    fullWidth,
    gutter,
    highlightActiveLine,
    markdownTablesFitWidth,
  } = settings;
  const view: EditorViewSettings = useMemo(
    () => ({
      editorViewMode,
      readingMode,
      propertiesInDocument,
      fontSize,
      showLineNumbers,
      fullWidth,
      gutter,
      highlightActiveLine,
      markdownTablesFitWidth,
    }),
    [editorViewMode, readingMode, propertiesInDocument, fontSize, showLineNumbers, fullWidth, gutter, highlightActiveLine, markdownTablesFitWidth],
  );

  const write = useCallback((partial: Partial<AppSettings>) => void updateSettings(partial).catch(reportTo("save the editor options")), [updateSettings]);
  const toggleEditorMode = useCallback(
    () => write({ editorViewMode: editorViewMode === "source" ? "live-preview" : "source", readingMode: false }),
    [write, editorViewMode],
  );
  const toggleReadingMode = useCallback(() => write({ readingMode: !readingMode }), [write, readingMode]);

  useEffect(
    () =>
      onMenuAction((action) => {
        if (action === "togglePreview") toggleEditorMode();
        else if (action === "toggleReading") toggleReadingMode();
      }),
    [toggleEditorMode, toggleReadingMode],
  );

  return {
    settings: view,
    livePreview: readingMode || editorViewMode === "live-preview",
    updateSettings,
    toggleEditorMode,
    toggleReadingMode,
    setFullWidth: (value: boolean) => write({ fullWidth: value }),
    setShowLineNumbers: (value: boolean) => write({ showLineNumbers: value }),
    setGutter: (value: boolean) => write({ gutter: value }),
    setHighlightActiveLine: (value: boolean) => write({ highlightActiveLine: value }),
    setMarkdownTablesFitWidth: (value: boolean) => write({ markdownTablesFitWidth: value }),
  };
}

export function QuietAction({ children, disabled, onClick }: { children: ReactNode; disabled?: boolean; onClick?: () => void }) {
  return (
    <button type="button" className="quiet-action" disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

export function EditorModeToggleButton({
  Icon,
  ariaLabel,
  tooltip,
  pressed,
  onClick,
  disabled,
}: {
  Icon: LucideIcon;
  ariaLabel: string;
  tooltip: string;
  pressed: boolean;
  onClick: () => void;
  disabled?: boolean;
}) {
  return (
    <Tooltip>
      <TooltipTrigger
        render={
          <button
            type="button"
            className={`quiet-action editor-mode-toggle${pressed ? " is-pressed" : ""}`}
            aria-pressed={pressed}
            aria-label={ariaLabel}
            disabled={disabled}
            onClick={onClick}
          />
        }
      >
        <Icon size={12} strokeWidth={1.5} aria-hidden="true" />
      </TooltipTrigger>
      <TooltipContent side="bottom">{tooltip}</TooltipContent>
    </Tooltip>
  );
}

/** The view toggles; a failure while drawing them stays in the title bar. */
export function EditorViewModeToggles(props: Parameters<typeof ViewModeToggles>[0]) {
  return (
    <ErrorBoundary name="view toggles">
      <ViewModeToggles {...props} />
    </ErrorBoundary>
  );
}

function ViewModeToggles({
  settings,
  fileReadOnly = false,
  onToggleEditorMode,
  onToggleReadingMode,
}: {
  settings: Pick<EditorViewSettings, "editorViewMode" | "readingMode">;
  fileReadOnly?: boolean;
  onToggleEditorMode: () => void;
  onToggleReadingMode: () => void;
}) {
  const live = settings.editorViewMode === "live-preview";
  const viewLabel = live ? "Live preview" : "Source";
  const readingLabel = settings.readingMode ? "Reading" : "Editing";
  return (
    <span className="titlebar-actions titlebar-view-mode" aria-label="editor view mode">
      <EditorModeToggleButton
        Icon={live ? Eye : Code}
        ariaLabel={`${viewLabel}. Toggle source/live preview.`}
        tooltip={viewLabel}
        pressed
        onClick={onToggleEditorMode}
        disabled={settings.readingMode}
      />
      <span className="action-separator" aria-hidden="true">
        ·
      </span>
      <EditorModeToggleButton
        Icon={settings.readingMode ? BookOpen : Pencil}
        ariaLabel={`${readingLabel}. Toggle reading/editing.`}
        tooltip={readingLabel}
        pressed
        onClick={onToggleReadingMode}
        disabled={fileReadOnly}
      />
    </span>
  );
}

/** The options menu; a failure while drawing it stays in the title bar. */
export function EditorOptionsMenu(props: Parameters<typeof OptionsMenu>[0]) {
  return (
    <ErrorBoundary name="options menu">
      <OptionsMenu {...props} />
    </ErrorBoundary>
  );
}

function OptionsMenu({
  fullWidth,
  showLineNumbers,
  gutter,
  highlightActiveLine,
  markdownTablesFitWidth,
  onSetFullWidth,
  onSetShowLineNumbers,
  onSetGutter,
  onSetHighlightActiveLine,
  onSetMarkdownTablesFitWidth,
}: {
  fullWidth: boolean;
  showLineNumbers: boolean;
  gutter: boolean;
  highlightActiveLine: boolean;
  markdownTablesFitWidth: boolean;
  onSetFullWidth: (value: boolean) => void;
  onSetShowLineNumbers: (value: boolean) => void;
  onSetGutter: (value: boolean) => void;
  onSetHighlightActiveLine: (value: boolean) => void;
  onSetMarkdownTablesFitWidth: (value: boolean) => void;
}) {
  const items: Array<[string, boolean, (value: boolean) => void]> = [
    ["Full width", fullWidth, onSetFullWidth],
    ["Line numbers", showLineNumbers, onSetShowLineNumbers],
    ["Editor gutter", gutter, onSetGutter],
    ["Highlight active line", highlightActiveLine, onSetHighlightActiveLine],
    ["Fit tables to width", markdownTablesFitWidth, onSetMarkdownTablesFitWidth],
  ];
  return (
    <DropdownMenu>
      <Tooltip>
        <TooltipTrigger
          render={
            <DropdownMenuTrigger render={<button type="button" className="titlebar-editor-options-trigger" aria-label="Options" />} />
          }
        >
          <EllipsisVertical size={12} strokeWidth={1.5} aria-hidden="true" />
        </TooltipTrigger>
        <TooltipContent side="bottom">Options</TooltipContent>
      </Tooltip>
      <DropdownMenuContent side="bottom" align="end" sideOffset={6}>
        {/* A group label outside its group makes the menu library throw while rendering. */}
        <DropdownMenuGroup>
          <DropdownMenuLabel>Editor options</DropdownMenuLabel>
          <DropdownMenuSeparator />
          {items.map(([label, checked, onSet]) => (
            <DropdownMenuCheckboxItem key={label} checked={checked} onCheckedChange={(value) => onSet(Boolean(value))}>
              {label}
            </DropdownMenuCheckboxItem>
          ))}
        </DropdownMenuGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
