import { Combobox as ComboboxPrimitive } from "@base-ui/react/combobox";
import { CheckIcon, ChevronDownIcon, SearchIcon } from "lucide-react";
import type { ComponentProps } from "react";
import { cn } from "./cn";
import { Separator } from "./separator";

type ClassName = { className?: string };
type PositionerProps = Pick<ComponentProps<typeof ComboboxPrimitive.Positioner>, "align" | "alignOffset" | "side" | "sideOffset">;

// The root, its value display and its item collection are Base UI's own parts.
export const Combobox = ComboboxPrimitive.Root;
export const ComboboxValue = ComboboxPrimitive.Value;
export const ComboboxCollection = ComboboxPrimitive.Collection;

export function ComboboxTrigger({ className, ...props }: ComponentProps<typeof ComboboxPrimitive.Trigger> & ClassName) {
  return (
    <ComboboxPrimitive.Trigger
      data-slot="combobox-trigger"
      className={cn(
        "flex w-fit items-center justify-between gap-1.5 rounded-lg border border-input bg-transparent py-2 pr-2 pl-2.5 text-sm whitespace-nowrap transition-colors outline-none select-none focus-visible:border-ring focus-visible:ring-3 focus-visible:ring-ring/50 disabled:cursor-not-allowed disabled:opacity-50 aria-invalid:border-destructive aria-invalid:ring-3 aria-invalid:ring-destructive/20 data-[popup-open]:bg-muted dark:bg-input/30 dark:hover:bg-input/50 dark:data-[popup-open]:bg-input/50 dark:aria-invalid:border-destructive/50 dark:aria-invalid:ring-destructive/40 [&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4",
        className,
      )}
      {...props}
    />
  );
}

export function ComboboxTriggerIcon({ className, ...props }: ComponentProps<"span">) {
  return (
    <span data-slot="combobox-trigger-icon" className={cn("flex size-4 items-center justify-center text-muted-foreground", className)} {...props}>
      <ChevronDownIcon className="size-4" />
    </span>
  );
}

export function ComboboxInput({ className, ...props }: ComponentProps<typeof ComboboxPrimitive.Input> & ClassName) {
  return (
    <div data-slot="combobox-input-wrapper" className="border-b border-border/70 p-1">
      <div className="flex h-8 items-center gap-2 rounded-lg border border-input/30 bg-input/30 px-2">
        <SearchIcon className="size-4 shrink-0 text-muted-foreground" />
        <ComboboxPrimitive.Input
          data-slot="combobox-input"
          className={cn(
            "w-full bg-transparent text-sm outline-none placeholder:text-muted-foreground disabled:cursor-not-allowed disabled:opacity-50",
            className,
          )}
          {...props}
        />
      </div>
    </div>
  );
}

export function ComboboxContent({
  className,
  side = "bottom",
  sideOffset = 4,
  align = "center",
  alignOffset = 0,
  ...props
}: ComponentProps<typeof ComboboxPrimitive.Popup> & ClassName & PositionerProps) {
  return (
    <ComboboxPrimitive.Portal>
      <ComboboxPrimitive.Positioner side={side} sideOffset={sideOffset} align={align} alignOffset={alignOffset} className="isolate z-[240]">
        <ComboboxPrimitive.Popup
          data-slot="combobox-content"
          className={cn(
            "isolate z-[240] w-(--anchor-width) min-w-48 overflow-hidden rounded-lg border border-border bg-popover text-popover-foreground shadow-md ring-1 ring-foreground/10 duration-100 data-starting-style:transform-none! data-[side=bottom]:slide-in-from-top-2 data-[side=inline-end]:slide-in-from-left-2 data-[side=inline-start]:slide-in-from-right-2 data-[side=left]:slide-in-from-right-2 data-[side=right]:slide-in-from-left-2 data-[side=top]:slide-in-from-bottom-2 data-open:animate-in data-open:fade-in-0 data-closed:animate-out data-closed:fade-out-0",
            className,
          )}
          {...props}
        />
      </ComboboxPrimitive.Positioner>
    </ComboboxPrimitive.Portal>
  );
}

export function ComboboxStatus({ className, ...props }: ComponentProps<typeof ComboboxPrimitive.Status> & ClassName) {
  return <ComboboxPrimitive.Status data-slot="combobox-status" className={cn("px-3 py-2 text-xs text-muted-foreground", className)} {...props} />;
}

export function ComboboxList({ className, ...props }: ComponentProps<typeof ComboboxPrimitive.List> & ClassName) {
  return (
    <ComboboxPrimitive.List
      data-slot="combobox-list"
      className={cn("orvex-scrollbar max-h-72 overflow-x-hidden overflow-y-auto p-1 outline-none", className)}
      {...props}
    />
  );
}

export function ComboboxEmpty({ className, ...props }: ComponentProps<typeof ComboboxPrimitive.Empty> & ClassName) {
  return <ComboboxPrimitive.Empty data-slot="combobox-empty" className={cn("px-3 py-6 text-center text-sm text-muted-foreground", className)} {...props} />;
}

export function ComboboxGroup({ className, ...props }: ComponentProps<typeof ComboboxPrimitive.Group> & ClassName) {
  return <ComboboxPrimitive.Group data-slot="combobox-group" className={cn("p-1", className)} {...props} />;
}

export function ComboboxLabel({ className, ...props }: ComponentProps<typeof ComboboxPrimitive.GroupLabel> & ClassName) {
  return (
    <ComboboxPrimitive.GroupLabel
      data-slot="combobox-label"
      className={cn("px-2 py-1.5 text-[11px] font-medium tracking-[0.08em] text-muted-foreground uppercase", className)}
      {...props}
    />
  );
}

export function ComboboxSeparator({ className, ...props }: ComponentProps<typeof Separator>) {
  return <Separator data-slot="combobox-separator" className={cn("-mx-1 my-1 h-px bg-border", className)} {...props} />;
}

export function ComboboxItem({ className, children, ...props }: ComponentProps<typeof ComboboxPrimitive.Item> & ClassName) {
  return (
    <ComboboxPrimitive.Item
      data-slot="combobox-item"
      className={cn(
        "relative flex w-full cursor-default items-center gap-2 rounded-md py-1.5 pr-8 pl-2.5 text-sm outline-hidden select-none data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground data-disabled:pointer-events-none data-disabled:opacity-50",
        className,
      )}
      {...props}
    >
      {children}
    </ComboboxPrimitive.Item>
  );
}

export function ComboboxItemIndicator({ className, ...props }: ComponentProps<typeof ComboboxPrimitive.ItemIndicator> & ClassName) {
  return (
    <ComboboxPrimitive.ItemIndicator
      data-slot="combobox-item-indicator"
      className={cn("pointer-events-none absolute right-2 flex size-4 items-center justify-center", className)}
      {...props}
    >
      <CheckIcon className="size-4" />
    </ComboboxPrimitive.ItemIndicator>
  );
}
