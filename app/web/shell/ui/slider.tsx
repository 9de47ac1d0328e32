import { Slider as SliderPrimitive } from "@base-ui/react/slider";
import { useMemo, type ComponentProps } from "react";
import { cn } from "./cn";

type SliderProps = Omit<ComponentProps<typeof SliderPrimitive.Root>, "className"> & { className?: string };

/** One thumb per element of value (or defaultValue) when it is a list; else two, at min and max. */
export function thumbValuesOf(value: unknown, defaultValue: unknown, min: number, max: number): number[] {
  if (Array.isArray(value)) return value;
  if (Array.isArray(defaultValue)) return defaultValue;
  return [min, max];
}

export function Slider({ className, defaultValue, value, min = 0, max = 100, ...props }: SliderProps) {
  const thumbs = useMemo(() => thumbValuesOf(value, defaultValue, min, max), [value, defaultValue, min, max]);
  return (
    <SliderPrimitive.Root
      data-slot="slider"
      className={cn("data-horizontal:w-full data-vertical:h-full", className)}
      defaultValue={defaultValue}
      value={value}
      min={min}
      max={max}
      thumbAlignment="edge"
      {...props}
    >
      <SliderPrimitive.Control className="relative flex w-full touch-none items-center select-none data-disabled:opacity-50 data-vertical:h-full data-vertical:min-h-40 data-vertical:w-auto data-vertical:flex-col">
        <SliderPrimitive.Track
          data-slot="slider-track"
          className="relative grow overflow-hidden rounded-full bg-muted select-none data-horizontal:h-1 data-horizontal:w-full data-vertical:h-full data-vertical:w-1"
        >
          <SliderPrimitive.Indicator data-slot="slider-range" className="bg-primary select-none data-horizontal:h-full data-vertical:w-full" />
        </SliderPrimitive.Track>
        {thumbs.map((_thumb, index) => (
          // Keyed by position: a key that follows the value would remount the thumb on every
          // change and drop keyboard focus after a single arrow press.
          <SliderPrimitive.Thumb
            data-slot="slider-thumb"
            key={index}
            index={index}
            className="relative block size-3 shrink-0 rounded-full border border-ring bg-white ring-ring/50 transition-[color,box-shadow] select-none after:absolute after:-inset-2 hover:ring-3 focus-visible:ring-3 focus-visible:outline-hidden active:ring-3 disabled:pointer-events-none disabled:opacity-50"
          />
        ))}
      </SliderPrimitive.Control>
    </SliderPrimitive.Root>
  );
}
