// The searchable picker of the text or code font: the current font, the built-in suggestions and
// the fonts installed on the machine, each shown in its own face.

import { useMemo, useState } from "react";
import {
  Combobox,
  ComboboxCollection,
  ComboboxContent,
  ComboboxEmpty,
  ComboboxGroup,
  ComboboxInput,
  ComboboxItem,
  ComboboxItemIndicator,
  ComboboxLabel,
  ComboboxList,
  ComboboxSeparator,
  ComboboxStatus,
  ComboboxTrigger,
  ComboboxTriggerIcon,
  ComboboxValue,
  cn,
} from "../shell/ui";
import type { SystemFont } from "../shell/hostTypes";
import { fontPickerGroups, type FontKind, type FontPickerItem } from "./appearanceControlModel";

export interface FontPickerProps {
  kind: FontKind;
  value: string;
  fonts: readonly SystemFont[];
  loading: boolean;
  loadError: string | null;
  labelledBy?: string;
  onChange: (fontId: string) => void;
  className?: string;
}

export function FontPicker({ kind, value, fonts, loading, loadError, labelledBy, onChange, className }: FontPickerProps) {
  const groups = useMemo(() => fontPickerGroups(kind, value, fonts), [kind, value, fonts]);
  const selected = groups.find((group) => group.key === "current")?.items[0] ?? null;
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState(false);
  const status = loading ? "Loading fonts\u2026" : loadError;

  return (
    <Combobox<FontPickerItem>
      items={groups.map((group) => ({ value: group.key, items: group.items }))}
      value={selected}
      onValueChange={(item) => {
        if (item) onChange(item.value);
        setQuery("");
        setOpen(false);
      }}
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (!next) setQuery("");
      }}
      inputValue={query}
      onInputValueChange={(text) => setQuery(text)}
      itemToStringLabel={(item) => item.label}
      itemToStringValue={(item) => item.value}
      isItemEqualToValue={(a, b) => a.value === b.value}
      autoHighlight
    >
      <ComboboxTrigger aria-labelledby={labelledBy} className={cn("settings-select w-full md:w-[280px]", className)}>
        <span className="min-w-0 truncate" style={{ fontFamily: selected?.previewStack }}>
          <ComboboxValue placeholder={kind === "text" ? "Select text font" : "Select code font"}>
            {(item: FontPickerItem | null) => item?.label ?? (kind === "text" ? "Select text font" : "Select code font")}
          </ComboboxValue>
        </span>
        <ComboboxTriggerIcon />
      </ComboboxTrigger>
      <ComboboxContent align="end" className="w-[320px] p-0">
        <ComboboxInput placeholder={kind === "text" ? "Search text fonts" : "Search code fonts"} />
        <ComboboxStatus className={status ? undefined : "h-0 overflow-hidden p-0"}>{status ?? ""}</ComboboxStatus>
        <ComboboxEmpty>No fonts found.</ComboboxEmpty>
        <ComboboxList>
          {(group: { value: string; items: FontPickerItem[] }, index: number) => (
            <ComboboxGroup key={group.value} items={group.items}>
              <ComboboxLabel>{groups.find((g) => g.key === group.value)?.label}</ComboboxLabel>
              <ComboboxCollection>
                {(item: FontPickerItem) => (
                <ComboboxItem key={`${group.value}:${item.value}`} value={item}>
                  <span className="flex min-w-0 flex-col">
                    <span className="truncate" style={{ fontFamily: item.previewStack }}>
                      {item.label}
                    </span>
                    {item.unavailable && <span className="text-[11px] text-muted-foreground">Unavailable on this Mac</span>}
                  </span>
                  <ComboboxItemIndicator />
                </ComboboxItem>
                )}
              </ComboboxCollection>
              {index < groups.length - 1 && <ComboboxSeparator />}
            </ComboboxGroup>
          )}
        </ComboboxList>
      </ComboboxContent>
    </Combobox>
  );
}
