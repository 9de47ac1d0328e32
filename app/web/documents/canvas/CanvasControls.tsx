// Controls shared by the canvas toolbars, the card toolbars and the connection toolbar.

import { AlignCenter, AlignLeft, AlignRight, ArrowLeftRight, CornerDownRight, Palette, Spline, type LucideIcon } from "lucide-react";
import type { MouseEvent, PointerEvent, ReactNode } from "react";
import { DropdownMenu, DropdownMenuCheckboxItem, DropdownMenuContent, DropdownMenuTrigger } from "../../shell/ui";
import { CANVAS_COLOR_PRESETS, type CanvasRouting, type CanvasTextAlign } from "../canvasModel";

const stop = (event: PointerEvent | MouseEvent) => event.stopPropagation();

export interface CanvasToolbarButtonProps {
  label: string;
  onClick?: () => void;
  pressed?: boolean;
  disabled?: boolean;
  tooltipSide?: "left" | "top" | "right" | "bottom";
  /** The button's picture (drawn at toolbar size); or `children`. */
  icon?: LucideIcon;
  children?: ReactNode;
  className?: string;
}

/** A toolbar button whose presses and clicks stay out of the canvas below it. */
export function CanvasToolbarButton({ label, onClick, pressed, disabled, tooltipSide = "left", icon: Icon, children, className, ...rest }: CanvasToolbarButtonProps) {
  return (
    <button
      type="button"
      className={`json-canvas-toolbar-button nodrag nopan${className ? ` ${className}` : ""}`}
      aria-label={label}
      title={label}
      data-tooltip-side={tooltipSide}
      aria-pressed={pressed === undefined ? undefined : pressed}
      disabled={disabled}
      onPointerDown={stop}
      onMouseDown={stop}
      onDoubleClick={stop}
      onClick={(event) => {
        event.stopPropagation();
        onClick?.();
      }}
      {...rest}
    >
      {Icon ? <Icon size={16} /> : children}
    </button>
  );
}

export const COLOR_PRESET_KEYS = Object.keys(CANVAS_COLOR_PRESETS);

function MenuButton({ label, disabled, children, tooltipSide }: { label: string; disabled?: boolean; children: ReactNode; tooltipSide?: string }) {
  return (
    <DropdownMenuTrigger
      className="json-canvas-toolbar-button nodrag nopan"
      aria-label={label}
      title={label}
      data-tooltip-side={tooltipSide}
      disabled={disabled}
      onPointerDown={stop}
      onMouseDown={stop}
    >
      {children}
    </DropdownMenuTrigger>
  );
}

interface Choice {
  key: string;
  checked: boolean;
  onSelect: () => void;
  content: ReactNode;
}

/** A toolbar button opening a menu of checkable choices. */
function ChoiceMenu({ label, icon: Icon, choices, disabled, tooltipSide }: { label: string; icon: LucideIcon; choices: Choice[]; disabled?: boolean; tooltipSide?: string }) {
  return (
    <DropdownMenu>
      <MenuButton label={label} disabled={disabled} tooltipSide={tooltipSide}>
        <Icon size={16} />
      </MenuButton>
      <DropdownMenuContent className="json-canvas-menu" side="bottom" align="center">
        {choices.map((choice) => (
          <DropdownMenuCheckboxItem key={choice.key} checked={choice.checked} onCheckedChange={choice.onSelect}>
            {choice.content}
          </DropdownMenuCheckboxItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

/** "Default", then the six presets: the colour each stands for, and its name with a dot of it. */
export const COLOR_CHOICES: Array<{ color: string | null; label: string; swatch: ReactNode }> = [null, ...COLOR_PRESET_KEYS].map((color) => ({
  color,
  label: color === null ? "Default" : `Color ${color}`,
  swatch: <span className="json-canvas-color-dot" aria-hidden="true" style={color === null ? undefined : { background: CANVAS_COLOR_PRESETS[color] }} />,
}));

/** "Set color": Default, then the six presets; the current one checked (none when mixed). */
export function CanvasColorMenu({
  value,
  onChange,
  disabled,
  tooltipSide,
}: {
  value: string | null | undefined;
  onChange: (color: string | null) => void;
  disabled?: boolean;
  tooltipSide?: string;
}) {
  const choices = COLOR_CHOICES.map(({ color, label, swatch }) => ({
    key: label,
    checked: value === color,
    onSelect: () => onChange(color),
    content: (
      <>
        {swatch}
        {label}
      </>
    ),
  }));
  return <ChoiceMenu label="Set color" icon={Palette} choices={choices} disabled={disabled} tooltipSide={tooltipSide} />;
}

/** "Elbow edge" while the routing is orthogonal, else "Curved edge"; a click sets the other. */
export function EdgeRoutingToggle({
  routing,
  onChange,
  disabled,
  tooltipSide,
}: {
  routing: CanvasRouting | undefined;
  onChange: (routing: CanvasRouting) => void;
  disabled?: boolean;
  tooltipSide?: "left" | "top" | "right" | "bottom";
}) {
  const orthogonal = routing === "orthogonal";
  return (
    <CanvasToolbarButton
      label={orthogonal ? "Elbow edge" : "Curved edge"}
      icon={orthogonal ? CornerDownRight : Spline}
      disabled={disabled}
      tooltipSide={tooltipSide}
      onClick={() => onChange(orthogonal ? "bezier" : "orthogonal")}
    />
  );
}

/** "Arrow ends": each item toggles an arrowhead at that end. */
export function ArrowEndsMenu({
  fromArrow,
  toArrow,
  onToggle,
  disabled,
  tooltipSide,
}: {
  fromArrow: boolean;
  toArrow: boolean;
  onToggle: (end: "start" | "end", arrow: boolean) => void;
  disabled?: boolean;
  tooltipSide?: string;
}) {
  const choices = [
    { key: "start", checked: fromArrow, onSelect: () => onToggle("start", !fromArrow), content: "Arrow at start" },
    { key: "end", checked: toArrow, onSelect: () => onToggle("end", !toArrow), content: "Arrow at end" },
  ];
  return <ChoiceMenu label="Arrow ends" icon={ArrowLeftRight} choices={choices} disabled={disabled} tooltipSide={tooltipSide} />;
}

export const TEXT_ALIGN_ITEMS: Array<[CanvasTextAlign, string]> = [
  ["left", "Left"],
  ["center", "Centre"],
  ["right", "Right"],
];

/** "Text alignment": Left, Centre, Right. */
export function TextAlignMenu({
  value,
  onChange,
  disabled,
  tooltipSide,
}: {
  value: CanvasTextAlign;
  onChange: (align: CanvasTextAlign) => void;
  disabled?: boolean;
  tooltipSide?: string;
}) {
  const icon = value === "center" ? AlignCenter : value === "right" ? AlignRight : AlignLeft;
  const choices = TEXT_ALIGN_ITEMS.map(([align, label]) => ({ key: align, checked: value === align, onSelect: () => onChange(align), content: label }));
  return <ChoiceMenu label="Text alignment" icon={icon} choices={choices} disabled={disabled} tooltipSide={tooltipSide} />;
}
