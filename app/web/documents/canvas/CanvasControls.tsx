// Controls shared by the canvas toolbars, the card toolbars and the connection toolbar.

import { AlignCenter, AlignLeft, AlignRight, ArrowLeftRight, CornerDownRight, Palette, Spline } from "lucide-react";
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
  children: ReactNode;
  className?: string;
}

/** A toolbar button whose presses and clicks stay out of the canvas below it. */
export function CanvasToolbarButton({ label, onClick, pressed, disabled, tooltipSide = "left", children, className, ...rest }: CanvasToolbarButtonProps) {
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
      {children}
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
  return (
    <DropdownMenu>
      <MenuButton label="Set color" disabled={disabled} tooltipSide={tooltipSide}>
        <Palette size={16} />
      </MenuButton>
      <DropdownMenuContent className="json-canvas-menu" side="bottom" align="center">
        <DropdownMenuCheckboxItem checked={value === null} onCheckedChange={() => onChange(null)}>
          <span className="json-canvas-color-dot" aria-hidden="true" />
          Default
        </DropdownMenuCheckboxItem>
        {COLOR_PRESET_KEYS.map((key) => (
          <DropdownMenuCheckboxItem key={key} checked={value === key} onCheckedChange={() => onChange(key)}>
            <span className="json-canvas-color-dot" aria-hidden="true" style={{ background: CANVAS_COLOR_PRESETS[key] }} />
            {`Color ${key}`}
          </DropdownMenuCheckboxItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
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
      disabled={disabled}
      tooltipSide={tooltipSide}
      onClick={() => onChange(orthogonal ? "bezier" : "orthogonal")}
    >
      {orthogonal ? <CornerDownRight size={16} /> : <Spline size={16} />}
    </CanvasToolbarButton>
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
  return (
    <DropdownMenu>
      <MenuButton label="Arrow ends" disabled={disabled} tooltipSide={tooltipSide}>
        <ArrowLeftRight size={16} />
      </MenuButton>
      <DropdownMenuContent className="json-canvas-menu" side="bottom" align="center">
        <DropdownMenuCheckboxItem checked={fromArrow} onCheckedChange={() => onToggle("start", !fromArrow)}>
          Arrow at start
        </DropdownMenuCheckboxItem>
        <DropdownMenuCheckboxItem checked={toArrow} onCheckedChange={() => onToggle("end", !toArrow)}>
          Arrow at end
        </DropdownMenuCheckboxItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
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
  const Icon = value === "center" ? AlignCenter : value === "right" ? AlignRight : AlignLeft;
  return (
    <DropdownMenu>
      <MenuButton label="Text alignment" disabled={disabled} tooltipSide={tooltipSide}>
        <Icon size={16} />
      </MenuButton>
      <DropdownMenuContent className="json-canvas-menu" side="bottom" align="center">
        {TEXT_ALIGN_ITEMS.map(([align, label]) => (
          <DropdownMenuCheckboxItem key={align} checked={value === align} onCheckedChange={() => onChange(align)}>
            {label}
          </DropdownMenuCheckboxItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
