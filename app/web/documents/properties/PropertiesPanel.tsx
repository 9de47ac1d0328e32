// The frontmatter of a markdown note as property badges above the editor. A badge opens an edit
// row with an editor that suits the value's type; every change goes out as frontmatter operations
// and comes back as the document's new parse. The panel keeps no copy of the frontmatter.

import { MoreHorizontal, Plus } from "lucide-react";
import {
  forwardRef,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type MouseEvent as ReactMouseEvent,
} from "react";
import { flushSync } from "react-dom";
import { isSafeExternalUrl } from "../../editor/markdownRendering/linkModel";
import { holdPendingEdits } from "../../lib/pendingEdits";
import { Checkbox } from "../../shell/ui";
import type { FrontmatterParse, PlainValue } from "../../lib/frontmatter/frontmatter";
import type { FrontmatterOp } from "../../lib/frontmatter/frontmatterOps";
import {
  compactJson,
  freePropertyName,
  numberFieldValue,
  PROPERTY_TYPE_LABELS,
  propertyItems,
  samePlainValue,
  scalarText,
  type PropertyItem,
  type PropertyType,
} from "./propertyItems";
import { TokenEditor } from "./TokenEditor";
import "./propertiesPanel.css";

/**
 * Takes back an edit the workspace applied: puts the frontmatter back exactly as it was before it.
 * False when the block has changed since in more than what the edit touched.
 */
export type UndoFrontmatterEdit = () => boolean;

export interface PropertiesPanelProps {
  frontmatterDoc: FrontmatterParse;
  mode: string;
  readOnly: boolean;
  /** Applies the operations; answers how to take them back when they changed the text. */
  onApplyOps: (ops: FrontmatterOp[]) => UndoFrontmatterEdit | undefined | void;
  onOpenUrl: (url: string) => void;
}

export interface PropertiesPanelHandle {
  addProperty(): void;
  /**
   * Opens a property the workspace has just added (to a note the panel was not shown for) as a
   * new one: its name field focused, and Escape taking the addition back with `undo`.
   */
  openAddedProperty(key: string, undo?: UndoFrontmatterEdit): void;
  focusPanel(): void;
}

interface Snapshot {
  key: string;
  value: PlainValue;
  type: PropertyType;
  isNew: boolean;
  /** For an added property: takes the addition back, leaving the block as it was before. */
  undo?: UndoFrontmatterEdit;
  /** The row has written a value since it opened: only then has Escape anything to take back. */
  wrote?: boolean;
}

type Field = "name" | "value";

/** Writes what the open row's value editor holds and has not written yet (a no-op when nothing). */
type CommitValue = () => void;

export const PropertiesPanel = forwardRef<PropertiesPanelHandle, PropertiesPanelProps>(function PropertiesPanel(props, ref) {
  const { frontmatterDoc, mode, readOnly, onApplyOps, onOpenUrl } = props;
  const canEdit = !readOnly && frontmatterDoc.parseError === null;
  const items = useMemo(() => propertyItems(frontmatterDoc.parsed, frontmatterDoc.keys), [frontmatterDoc.parsed, frontmatterDoc.keys]);

  const [editingKey, setEditingKeyState] = useState<string | null>(null);
  // The row being edited as of the last change, ahead of the next render (two opens in one event).
  const editing = useRef<string | null>(null);
  const setEditingKey = useCallback((key: string | null) => {
    editing.current = key;
    setEditingKeyState(key);
  }, []);
  const [session, setSession] = useState(0);
  const snapshot = useRef<Snapshot | null>(null);
  const pendingFocus = useRef<{ key: string; field: Field } | null>(null);
  const awaitingNewKey = useRef<string | null>(null);
  const discarding = useRef(false);
  const sectionRef = useRef<HTMLElement>(null);
  const nameFields = useRef(new Map<string, HTMLInputElement>());
  const valueEditors = useRef(new Map<string, HTMLElement>());
  const commitValue = useRef<CommitValue | null>(null);
  const latest = useRef({ items, parsed: frontmatterDoc.parsed, canEdit, onApplyOps });
  latest.current = { items, parsed: frontmatterDoc.parsed, canEdit, onApplyOps };

  const currentValue = (key: string): PlainValue | undefined => latest.current.items.find((item) => item.key === key)?.value;

  /** Writes `value` under `key`, unless the property already holds exactly that value. */
  const writeValue = useCallback((key: string, value: PlainValue) => {
    const before = currentValue(key);
    if (before !== undefined && samePlainValue(before, value)) return;
    if (snapshot.current?.key === key) snapshot.current.wrote = true;
    latest.current.onApplyOps([{ type: "set", path: [key], value }]);
  }, []);

  const openProperty = useCallback((key: string, field: Field) => {
    if (!latest.current.canEdit) return;
    if (editing.current !== key) {
      const item = latest.current.items.find((entry) => entry.key === key);
      snapshot.current = item ? { key, value: item.value, type: item.type, isNew: false } : null;
      setSession((n) => n + 1);
    }
    setEditingKey(key);
    pendingFocus.current = { key, field };
  }, [setEditingKey]);

  const openAddedProperty = useCallback((name: string, undo?: UndoFrontmatterEdit) => {
    if (!latest.current.canEdit) return;
    snapshot.current = { key: name, value: "", type: "text", isNew: true, undo };
    awaitingNewKey.current = name;
    setEditingKey(name);
    setSession((n) => n + 1);
    pendingFocus.current = { key: name, field: "name" };
  }, [setEditingKey]);

  const addProperty = useCallback(() => {
    if (!latest.current.canEdit) return;
    const name = freePropertyName(latest.current.parsed);
    const undo = latest.current.onApplyOps([{ type: "set", path: [name], value: "" }]);
    openAddedProperty(name, undo || undefined);
  }, [openAddedProperty]);

  const endEditing = useCallback(() => {
    snapshot.current = null;
    awaitingNewKey.current = null;
    commitValue.current = null;
    setEditingKey(null);
  }, [setEditingKey]);

  useImperativeHandle(
    ref,
    () => ({
      addProperty,
      openAddedProperty,
      focusPanel: () => {
        const { canEdit: editable, items: current } = latest.current;
        if (editable && current.length > 0) openProperty(current[current.length - 1]!.key, "name");
        else sectionRef.current?.focus();
      },
    }),
    [addProperty, openAddedProperty, openProperty],
  );

  // A property that disappears (edited elsewhere, renamed) leaves edit mode.
  useEffect(() => {
    if (editingKey === null) return;
    const present = items.some((item) => item.key === editingKey);
    if (present) {
      if (awaitingNewKey.current === editingKey) awaitingNewKey.current = null;
      return;
    }
    if (awaitingNewKey.current !== editingKey) endEditing();
  }, [items, editingKey, endEditing]);

  // A pending focus waits until its field exists.
  useLayoutEffect(() => {
    const pending = pendingFocus.current;
    if (!pending) return;
    const element = pending.field === "name" ? nameFields.current.get(pending.key) : valueEditors.current.get(pending.key);
    if (!element) return;
    pendingFocus.current = null;
    element.focus();
    if (element instanceof HTMLInputElement && pending.field === "name") element.select();
  });

  const commitRename = (oldKey: string) => {
    const field = nameFields.current.get(oldKey);
    // A name field left as it came renames nothing, even for a key with blanks around it.
    if (!field || field.value === oldKey) return;
    const next = field.value.trim();
    if (!next || next === oldKey || (latest.current.parsed && Object.hasOwn(latest.current.parsed, next))) return;
    latest.current.onApplyOps([{ type: "renameKey", path: [oldKey], key: next }]);
  };

  /**
   * Commits the open row as focus leaving it does (its value, then a changed name) and ends edit
   * mode, for whoever needs the note's text for good while the row is still open: the tab closing,
   * a save, the window closing, the panel going away (another note shown, another view).
   */
  const commitOpenRow = useRef(() => {});
  commitOpenRow.current = () => {
    const key = editing.current;
    if (key === null || discarding.current) return;
    const hadFocus = !!sectionRef.current?.querySelector(".doc-metadata-editor")?.contains(document.activeElement);
    commitValue.current?.();
    commitRename(key);
    endEditing();
    if (hadFocus) sectionRef.current?.focus();
  };

  // While a row is open, what it holds counts as an edit of the note not yet written.
  useEffect(() => {
    if (editingKey === null) return undefined;
    return holdPendingEdits(() => commitOpenRow.current());
  }, [editingKey]);

  // The panel going away with a row open (another note shown, source view): the row commits into
  // the note it was opened in (the workspace gives each note its own panel).
  useLayoutEffect(() => () => commitOpenRow.current(), []);

  // A panel that can no longer edit (reading mode, a read-only file) keeps no row open.
  useEffect(() => {
    if (!canEdit) commitOpenRow.current();
  }, [canEdit]);

  const onRowBlur = (key: string) => (event: FocusEvent<HTMLDivElement>) => {
    if (discarding.current) return;
    const next = event.relatedTarget as Node | null;
    if (next && event.currentTarget.contains(next)) return;
    commitRename(key);
    endEditing();
  };

  const onRowKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // Enter in the name field or a one-line value field commits the row, as leaving it does.
    if (event.key === "Enter" && !event.defaultPrevented && !event.nativeEvent.isComposing) {
      const target = event.target as HTMLElement;
      if (target instanceof HTMLInputElement && !target.closest("[data-token-input]")) {
        event.preventDefault();
        sectionRef.current?.focus();
      }
      return;
    }
    if (event.key !== "Escape") return;
    if ((event.target as HTMLElement).closest("[data-token-input]")) return;
    event.preventDefault();
    event.stopPropagation();
    const saved = snapshot.current;
    discarding.current = true;
    try {
      // An added property goes, and the block is as it was before: not rewritten, not left "{}".
      // When the block has changed in other ways since, the property alone is removed.
      if (saved?.isNew) {
        if (!saved.undo?.()) latest.current.onApplyOps([{ type: "delete", path: [saved.key] }]);
      }
      // Only what the row wrote is taken back: a row that wrote nothing leaves the value as it is
      // now, changed by another program meanwhile or not.
      else if (saved?.wrote) writeValue(saved.key, saved.value);
      endEditing();
      // The panel takes the focus from the row, unless taking back an addition sent it elsewhere
      // (to the text, when the note has no frontmatter left to show).
      const section = sectionRef.current;
      const active = document.activeElement;
      if (section && (!active || active === document.body || section.contains(active))) section.focus();
    } finally {
      discarding.current = false;
    }
  };

  // A press on a control of the panel (a badge, a link, "Add property") while a row is open: the
  // row commits and closes at once, and what stood after it moves, so the press would end on
  // another spot and its click would be lost (the first click only closed the row). The control
  // acts on the press instead, and the click that ends it is dropped.
  const pressed = useRef(false);
  const onClusterMouseDown = (event: ReactMouseEvent<HTMLDivElement>) => {
    // A press whose release was not seen (it ended outside the window) drops no later click.
    pressed.current = false;
    if (event.button !== 0 || editing.current === null) return;
    const target = event.target as HTMLElement;
    const control = target.closest("button");
    if (!control || control.disabled || target.closest(".doc-metadata-editor")) return;
    event.preventDefault();
    // Committed and drawn before the control acts, so that it sees the note as committed.
    flushSync(() => commitOpenRow.current());
    control.click();
    pressed.current = true;
    window.addEventListener("mouseup", () => setTimeout(() => (pressed.current = false)), { capture: true, once: true });
  };
  const onClusterClick = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (!pressed.current || !event.isTrusted) return;
    pressed.current = false;
    event.preventDefault();
    event.stopPropagation();
  };

  if (mode !== "visible") return null;

  return (
    <section ref={sectionRef} className="doc-metadata-panel" aria-label="Document metadata" tabIndex={-1}>
      {frontmatterDoc.parseError !== null ? (
        <p className="doc-metadata-feedback doc-metadata-feedback-error" role="alert">
          <strong>Invalid frontmatter YAML.</strong> Fix YAML in Source mode to continue editing properties.
        </p>
      ) : (
        <div className="doc-metadata-group">
          <div className="doc-metadata-heading">
            <span className="doc-metadata-heading-title">Properties</span>
            {items.length > 0 && (
              <span className="doc-metadata-heading-count" aria-label={`${items.length} properties`}>
                {items.length}
              </span>
            )}
          </div>
          <div className="doc-metadata-cluster" onMouseDownCapture={onClusterMouseDown} onClickCapture={onClusterClick}>
            {items.map((item) =>
              item.key === editingKey ? (
                <EditRow
                  key={`${item.key}#${session}`}
                  item={item}
                  discarding={discarding}
                  onBlur={onRowBlur(item.key)}
                  onKeyDown={onRowKeyDown}
                  nameRef={(element) => setOrDelete(nameFields.current, item.key, element)}
                  valueRef={(element) => setOrDelete(valueEditors.current, item.key, element)}
                  commitRef={commitValue}
                  onWrite={(value) => writeValue(item.key, value)}
                />
              ) : (
                <Badge key={item.key} item={item} canEdit={canEdit} onOpen={() => openProperty(item.key, "value")} onOpenUrl={onOpenUrl} />
              ),
            )}
            {items.length === 0 && <span className="doc-metadata-empty">No properties yet.</span>}
            {canEdit && (
              <button type="button" className="doc-metadata-add-button" onClick={addProperty}>
                <Plus aria-hidden="true" size={14} />
                Add property
              </button>
            )}
          </div>
        </div>
      )}
    </section>
  );
});

function setOrDelete<T>(map: Map<string, T>, key: string, value: T | null) {
  if (value) map.set(key, value);
  else map.delete(key);
}

function badgeClass(base: string, item: PropertyItem, canEdit: boolean) {
  return `${base}${canEdit ? " is-interactive" : ""}${item.empty ? " is-empty" : ""}`;
}

function Badge({ item, canEdit, onOpen, onOpenUrl }: { item: PropertyItem; canEdit: boolean; onOpen: () => void; onOpenUrl: (url: string) => void }) {
  const url = typeof item.value === "string" ? item.value.trim() : "";
  const isLink = item.type === "text" && !item.advanced && !item.empty && isSafeExternalUrl(url);
  const label = <span className="doc-metadata-badge-label">{item.key}:</span>;
  if (isLink) {
    return (
      <span className={badgeClass("doc-metadata-badge doc-metadata-badge-with-link", item, canEdit)}>
        <button type="button" className="doc-metadata-badge-edit" aria-label={`Edit property ${item.key}`} disabled={!canEdit} onClick={onOpen}>
          {label}
        </button>
        <button type="button" className="doc-metadata-badge-value doc-metadata-badge-value-link" title={item.displayValue} onClick={() => onOpenUrl(url)}>
          {item.displayValue}
        </button>
      </span>
    );
  }
  return (
    <button type="button" className={badgeClass("doc-metadata-badge", item, canEdit)} disabled={!canEdit} onClick={onOpen}>
      {label}
      <span className="doc-metadata-badge-value" title={item.displayValue}>
        {item.displayValue}
      </span>
    </button>
  );
}

interface EditRowProps {
  item: PropertyItem;
  discarding: { current: boolean };
  onBlur: (event: FocusEvent<HTMLDivElement>) => void;
  onKeyDown: (event: KeyboardEvent<HTMLDivElement>) => void;
  nameRef: (element: HTMLInputElement | null) => void;
  valueRef: (element: HTMLElement | null) => void;
  /** Where the value editor puts its commit, for the row to commit without a blur. */
  commitRef: { current: CommitValue | null };
  onWrite: (value: PlainValue) => void;
}

/** What takes the focus (or, for a label, hands it on) when it is pressed. */
const FOCUSABLE = "input, button, label, select, textarea, [tabindex]";

function EditRow({ item, discarding, onBlur, onKeyDown, nameRef, valueRef, commitRef, onWrite }: EditRowProps) {
  // A press on a part of the row that takes no focus (a chip's text, the gaps between the fields)
  // would focus the panel around it, and the row would close as if left.
  const keepFocus = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (!(event.target as HTMLElement).closest(FOCUSABLE)) event.preventDefault();
  };
  return (
    <div className="doc-metadata-editor" onBlur={onBlur} onKeyDown={onKeyDown} onMouseDown={keepFocus}>
      <input
        ref={nameRef}
        className="doc-properties-input doc-metadata-key-input"
        aria-label={`Property name for ${item.key}`}
        defaultValue={item.key}
        spellCheck={false}
      />
      <div className="doc-metadata-value-input">
        <ValueEditor item={item} discarding={discarding} valueRef={valueRef} commitRef={commitRef} onWrite={onWrite} />
      </div>
      <div className="doc-metadata-actions">
        {item.advanced ? (
          <span className="doc-metadata-source-pill">JSON</span>
        ) : (
          <button type="button" className="doc-metadata-type-button">
            {PROPERTY_TYPE_LABELS[item.type]}
          </button>
        )}
        <button type="button" className="doc-metadata-menu-button" aria-haspopup="menu" aria-label="Property actions">
          <MoreHorizontal aria-hidden="true" size={14} />
        </button>
      </div>
    </div>
  );
}

interface ValueEditorProps {
  item: PropertyItem;
  discarding: { current: boolean };
  valueRef: (element: HTMLElement | null) => void;
  commitRef: { current: CommitValue | null };
  onWrite: (value: PlainValue) => void;
}

function ValueEditor({ item, discarding, valueRef, commitRef, onWrite }: ValueEditorProps) {
  const label = `Value of ${item.key}`;
  // Blur commits, except while the row is being abandoned with Escape.
  const onBlurWrite = (read: () => PlainValue | undefined) => () => {
    if (discarding.current) return;
    const value = read();
    if (value !== undefined) onWrite(value);
  };
  const [opened] = useState(item.value);
  // The editor below puts its own commit here (a checkbox writes at once and has none).
  commitRef.current = null;

  if (item.advanced) return <JsonEditor value={item.value} label={label} discarding={discarding} valueRef={valueRef} commitRef={commitRef} onWrite={onWrite} />;
  switch (item.type) {
    case "checkbox":
      return <CheckboxEditor value={opened} label={label} valueRef={valueRef} onWrite={onWrite} />;
    case "list":
    case "tags":
      return (
        <TokenEditor
          value={item.value}
          label={label}
          placeholder={item.type === "tags" ? "Add tag" : "Add value"}
          inputRef={valueRef}
          commitRef={commitRef}
          discarding={discarding}
          onChange={(values) => onWrite(values)}
        />
      );
    case "number":
      return <NumberEditor value={opened} label={label} discarding={discarding} valueRef={valueRef} commitRef={commitRef} onWrite={onWrite} />;
    default: {
      const text = scalarText(opened);
      const type = item.type === "date" ? "date" : item.type === "datetime" ? "datetime-local" : "text";
      return (
        <FieldEditor
          type={type}
          label={label}
          placeholder={type === "text" ? item.key : undefined}
          initial={item.type === "datetime" ? text.slice(0, 16) : text}
          stored={text}
          valueRef={valueRef}
          commitRef={commitRef}
          onBlurWrite={onBlurWrite}
          read={(value) => value}
        />
      );
    }
  }
}

/**
 * A one-line field shown with the value it was opened with and written on blur. A field that
 * cannot show that value as it is (several lines, a date the calendar does not have, seconds of a
 * time) and was left as it came writes nothing: opening and leaving a property never rewrites it.
 */
function FieldEditor(props: {
  type: string;
  label: string;
  placeholder?: string;
  initial: string;
  /** The stored value's own text. */
  stored: string;
  valueRef: (element: HTMLElement | null) => void;
  commitRef: { current: CommitValue | null };
  onBlurWrite: (read: () => PlainValue | undefined) => () => void;
  read: (text: string) => PlainValue | undefined;
}) {
  const field = useRef<HTMLInputElement | null>(null);
  const shown = useRef<string | null>(null);
  const read = () => {
    const element = field.current;
    if (!element) return undefined;
    if (element.value === shown.current && shown.current !== props.stored) return undefined;
    return props.read(element.value);
  };
  props.commitRef.current = props.onBlurWrite(read);
  return (
    <input
      ref={(element) => {
        // Kept once the field is taken down: a row committed as the panel goes still reads it.
        if (element) field.current = element;
        // What the field holds once the browser took the value in.
        if (element && shown.current === null) shown.current = element.value;
        props.valueRef(element);
      }}
      type={props.type}
      className="doc-properties-input"
      aria-label={props.label}
      placeholder={props.placeholder}
      defaultValue={props.initial}
      onBlur={props.onBlurWrite(read)}
    />
  );
}

/** What a field editor of one value is given by the row. */
interface FieldValueEditorProps {
  value: PlainValue;
  label: string;
  discarding: { current: boolean };
  valueRef: (element: HTMLElement | null) => void;
  commitRef: { current: CommitValue | null };
  onWrite: (value: PlainValue) => void;
}

/**
 * A number field written on blur; a cleared field writes 0. An entry the field cannot read ("1,5",
 * a word) or one too large to be finite writes nothing: the field is marked invalid with a hint,
 * and Enter keeps the row open. A field left as it came (a stored ".inf" it cannot show included)
 * writes nothing either.
 */
function NumberEditor({ value, label, discarding, valueRef, commitRef, onWrite }: FieldValueEditorProps) {
  const field = useRef<HTMLInputElement | null>(null);
  const shown = useRef<string | null>(null);
  const [invalid, setInvalid] = useState(false);
  const stored = scalarText(value);
  /** The number to write; null for an entry that is not one, undefined when nothing is to be written. */
  const entry = (): number | null | undefined => {
    const element = field.current;
    if (!element) return undefined;
    const unreadable = element.validity?.badInput === true;
    // Left as it came (a stored value the field cannot show, such as ".inf", included): nothing.
    if (!unreadable && element.value === shown.current) return undefined;
    const number = numberFieldValue(element.value, unreadable);
    setInvalid(number === null);
    return number;
  };
  const commit = () => {
    if (discarding.current) return;
    const number = entry();
    if (typeof number === "number") onWrite(number);
  };
  commitRef.current = commit;
  return (
    <>
      <input
        ref={(element) => {
          // Kept once the field is taken down: a row committed as the panel goes still reads it.
          if (element) field.current = element;
          // What the field holds once the browser took the value in.
          if (element && shown.current === null) shown.current = element.value;
          valueRef(element);
        }}
        type="number"
        className={`doc-properties-input${invalid ? " is-invalid" : ""}`}
        aria-label={label}
        aria-invalid={invalid || undefined}
        defaultValue={stored}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.nativeEvent.isComposing && entry() === null) event.preventDefault();
        }}
      />
      {invalid && (
        <span className="doc-properties-hint is-error" aria-live="polite">
          Enter a number.
        </span>
      )}
    </>
  );
}

function CheckboxEditor({
  value,
  label,
  valueRef,
  onWrite,
}: {
  value: PlainValue;
  label: string;
  valueRef: (element: HTMLElement | null) => void;
  onWrite: (value: PlainValue) => void;
}) {
  const [checked, setChecked] = useState(Boolean(value));
  return (
    <label className="doc-properties-checkbox">
      <Checkbox
        ref={valueRef}
        aria-label={label}
        checked={checked}
        onCheckedChange={(next: boolean) => {
          setChecked(next);
          onWrite(next);
        }}
      />
    </label>
  );
}

function JsonEditor({ value, label, discarding, valueRef, commitRef, onWrite }: FieldValueEditorProps) {
  const field = useRef<HTMLInputElement | null>(null);
  const [hint, setHint] = useState<string | null>(null);
  const [invalid, setInvalid] = useState(false);
  const outside = compactJson(value);
  useEffect(() => {
    setHint(null);
    setInvalid(false);
  }, [outside]);
  /** The field's JSON, or null with the hint shown. */
  const check = (text: string): { value: PlainValue } | null => {
    if (!text.trim()) {
      setHint("Enter valid JSON.");
      setInvalid(true);
      return null;
    }
    try {
      return { value: JSON.parse(text) as PlainValue };
    } catch {
      setHint("Invalid JSON. Fix and try again.");
      setInvalid(true);
      return null;
    }
  };
  const onBlur = () => {
    if (discarding.current || !field.current) return;
    const checked = check(field.current.value);
    if (!checked) return;
    const parsed = checked.value;
    setHint(null);
    setInvalid(false);
    field.current.value = compactJson(parsed);
    onWrite(parsed);
  };
  commitRef.current = onBlur;
  return (
    <>
      <input
        ref={(element) => {
          // Kept once the field is taken down: a row committed as the panel goes still reads it.
          if (element) field.current = element;
          valueRef(element);
        }}
        className={`doc-properties-input doc-properties-json-input${invalid ? " is-invalid" : ""}`}
        aria-label={label}
        aria-invalid={invalid || undefined}
        spellCheck={false}
        defaultValue={outside}
        onBlur={onBlur}
        onKeyDown={(event) => {
          // Enter commits the row only with valid JSON; otherwise the row stays open with the hint.
          if (event.key === "Enter" && !event.nativeEvent.isComposing && !check(event.currentTarget.value)) event.preventDefault();
        }}
      />
      {hint && (
        <span className="doc-properties-hint is-error" aria-live="polite">
          {hint}
        </span>
      )}
    </>
  );
}
