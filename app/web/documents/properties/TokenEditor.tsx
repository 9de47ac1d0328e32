// The chips-and-input editor of list and tag properties: Enter or "," adds the typed token, and so
// does leaving the input; Backspace in an empty input removes the last value, and a small list
// offers to create the token.

import { useRef, useState, type KeyboardEvent } from "react";
import { addToken, listTexts, scalarText, tokenText } from "./propertyItems";
import type { PlainValue } from "../../lib/frontmatter/frontmatter";

export interface TokenEditorProps {
  value: PlainValue;
  placeholder: string;
  readOnly?: boolean;
  label: string;
  inputRef?: (element: HTMLInputElement | null) => void;
  /** Where the editor puts a function that adds the typed token, for its row to commit without a blur. */
  commitRef?: { current: (() => void) | null };
  /** Set while the row is being abandoned: the typed token is dropped, not added. */
  discarding?: { current: boolean };
  onChange: (values: string[]) => void;
}

/** Every element's text (null as empty) whose trimmed text is not empty; a lone scalar is one value. */
const chipValues = (value: PlainValue): string[] =>
  (Array.isArray(value) ? value : [value]).map(scalarText).filter((text) => text.trim() !== "");

export function TokenEditor({ value, placeholder, readOnly = false, label, inputRef, commitRef, discarding, onChange }: TokenEditorProps) {
  const values = chipValues(value);
  const [typed, setTyped] = useState("");
  const [focused, setFocused] = useState(false);
  const [closed, setClosed] = useState(false);
  const [active, setActive] = useState(0);
  const field = useRef<HTMLInputElement | null>(null);

  const token = tokenText(typed);
  const offers = token && addToken(listTexts(value), typed) ? [token] : [];
  const open = focused && !readOnly && !closed && offers.length > 0;

  const add = (text: string) => {
    const next = addToken(listTexts(value), text);
    if (!next) return;
    onChange(next);
    setTyped("");
  };
  // A token typed and left (Tab, a click elsewhere, the row committed) is added, not dropped.
  const addTyped = () => {
    if (readOnly || discarding?.current) return;
    add(field.current?.value ?? typed);
  };
  if (commitRef) commitRef.current = addTyped;

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (open && (event.key === "ArrowDown" || event.key === "ArrowUp")) {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setActive((index) => (index + step + offers.length) % offers.length);
    } else if (event.key === "Enter" || event.key === ",") {
      event.preventDefault();
      add(open ? offers[active]! : typed);
    } else if (event.key === "Escape" && open) {
      // Closes the list only; the row's Escape (undo the property) does not run here.
      event.preventDefault();
      event.stopPropagation();
      setClosed(true);
    } else if (event.key === "Backspace" && typed === "" && values.length > 0) {
      event.preventDefault();
      onChange(values.slice(0, -1));
    }
  };

  return (
    <div
      className="doc-properties-token-editor"
      data-readonly={readOnly || undefined}
      // A press on the field around the chips types into it, as a text field does.
      onMouseDown={(event) => {
        const target = event.target as HTMLElement;
        if (readOnly || target === field.current || target.closest("button, [role=option]")) return;
        event.preventDefault();
        field.current?.focus();
      }}
    >
      {values.map((text, index) => (
        <span key={`${index}:${text}`} className="doc-properties-chip">
          <span className="doc-properties-chip-text">{text}</span>
          {!readOnly && (
            <button
              type="button"
              className="doc-properties-chip-remove"
              aria-label={`Remove ${text}`}
              onClick={() => {
                onChange(values.filter((_, at) => at !== index));
                // The button goes with its chip: the keyboard stays in the row (on the page's body,
                // the row would never see it leave, and stay open after a click elsewhere).
                field.current?.focus();
              }}
            >
              ×
            </button>
          )}
        </span>
      ))}
      {readOnly && values.length === 0 && <span className="doc-properties-chip-empty">Empty</span>}
      {!readOnly && (
        <span className="doc-properties-token-input-wrap">
          <input
            ref={(element) => {
              // Kept once the input is taken down: a row committed as the panel goes still reads it.
              if (element) field.current = element;
              inputRef?.(element);
            }}
            data-token-input=""
            className="doc-properties-token-input"
            aria-label={label}
            placeholder={placeholder}
            spellCheck={false}
            value={typed}
            onChange={(event) => {
              setTyped(event.target.value);
              setActive(0);
              setClosed(false);
            }}
            onFocus={() => setFocused(true)}
            onBlur={() => {
              setFocused(false);
              addTyped();
            }}
            onKeyDown={onKeyDown}
          />
          {open && (
            <div className="doc-properties-tag-suggestions" role="listbox">
              {offers.map((offer, index) => (
                <div
                  key={offer}
                  role="option"
                  aria-selected={index === active}
                  className="doc-properties-tag-suggestion"
                  data-active={index === active || undefined}
                  onPointerMove={() => setActive(index)}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => add(offer)}
                >
                  <span className="doc-properties-tag-hash">#</span>
                  <span className="doc-properties-tag-name">{offer}</span>
                  <span className="doc-properties-tag-create">Create</span>
                </div>
              ))}
            </div>
          )}
        </span>
      )}
    </div>
  );
}
