// The CSS source editor of the active theme profile: two tabs (colours, typography), Save writes
// both files, Revert reloads them from disk.

import { autocompletion } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { css } from "@codemirror/lang-css";
import { bracketMatching, syntaxHighlighting } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { drawSelection, EditorView, highlightActiveLine, highlightActiveLineGutter, keymap, lineNumbers } from "@codemirror/view";
import { colorPicker } from "@replit/codemirror-css-color-picker";
import { useCallback, useEffect, useRef, useState } from "react";
import { codeHighlightStyle, createBaseEditorTheme, editorSelectionTheme } from "../editor/theme/orvexCodeMirrorSharedTheme";
import { hostApi } from "../shell/hostApi";
import { Button } from "../shell/ui";
import { settingsErrorText } from "./settingsLayout";
import { reloadThemeStylesheets } from "../lib/theme/themeStylesheets";

export function ThemeCssEditor({ initialDoc, fontSize, onChange }: { initialDoc: string; fontSize: number; onChange: (text: string) => void }) {
  const container = useRef<HTMLDivElement | null>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const initialRef = useRef(initialDoc);

  useEffect(() => {
    if (!container.current) return;
    const view = new EditorView({
      parent: container.current,
      state: EditorState.create({
        doc: initialRef.current,
        extensions: [
          history(),
          keymap.of([indentWithTab, ...defaultKeymap, ...historyKeymap]),
          lineNumbers(),
          highlightActiveLine(),
          highlightActiveLineGutter(),
          drawSelection(),
          bracketMatching(),
          css(),
          autocompletion(),
          colorPicker,
          syntaxHighlighting(codeHighlightStyle, { fallback: true }),
          EditorView.updateListener.of((update) => {
            if (update.docChanged) onChangeRef.current(update.state.doc.toString());
          }),
          createBaseEditorTheme({ fontSizePx: fontSize, scrollerMaxHeight: "min(50vh, 420px)", contentLineHeight: 1.42 }),
          editorSelectionTheme,
          EditorView.lineWrapping,
        ],
      }),
    });
    return () => view.destroy();
  }, [fontSize]);

  return <div ref={container} className="theme-css-editor min-h-[240px]" />;
}

type Tab = "colors" | "typography";
const FILE_NAMES: Record<Tab, string> = { colors: "theme-colors.css", typography: "theme-typography.css" };

export function ThemeSourceEditor({ fontSize, onDirtyChange }: { fontSize: number; onDirtyChange: (dirty: boolean) => void }) {
  const editorFontSize = Math.min(13, Math.max(11, fontSize));
  const [tab, setTab] = useState<Tab>("colors");
  const [generation, setGeneration] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [texts, setTexts] = useState({ colors: "", typography: "" });
  const [saved, setSaved] = useState({ colors: "", typography: "" });

  const load = useCallback(async () => {
    setError(null);
    try {
      const answer = await hostApi.theme.readStylesheets({ expandThemeAssets: false });
      const next = { colors: answer.colorsCss ?? "", typography: answer.typographyCss ?? "" };
      setTexts(next);
      setSaved(next);
      setGeneration((value) => value + 1);
    } catch (failure) {
      setError(settingsErrorText(failure, "Failed to load theme files"));
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const dirty = texts.colors !== saved.colors || texts.typography !== saved.typography;
  useEffect(() => onDirtyChange(dirty), [dirty, onDirtyChange]);

  const save = async () => {
    setStatus(null);
    setError(null);
    try {
      await hostApi.theme.writeStylesheets(texts.colors, texts.typography);
      await reloadThemeStylesheets();
      setSaved({ ...texts });
      setStatus("Saved");
    } catch (failure) {
      setError(settingsErrorText(failure, "Failed to save theme files"));
    }
  };

  const revert = () => {
    setStatus(null);
    void load();
  };

  return (
    <div className="theme-source-editor rounded-lg border border-border bg-card p-3 shadow-xs">
      {error && (
        <p role="alert" className="mb-2 text-sm text-destructive">
          {error}
        </p>
      )}
      <div role="tablist" aria-label="Theme file" className="flex gap-4 border-b border-border">
        {(["colors", "typography"] as const).map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={`-mb-px border-b-2 pb-1.5 text-sm ${tab === id ? "border-foreground text-foreground" : "border-transparent text-muted-foreground"}`}
            onClick={() => setTab(id)}
          >
            {id === "colors" ? "Colors" : "Typography"}
          </button>
        ))}
      </div>
      <p className="mt-1.5 font-mono text-[11px] text-muted-foreground">{FILE_NAMES[tab]}</p>
      <div className="mt-2 flex items-center gap-2">
        <Button variant="outline" size="sm" className="settings-action-button" onClick={() => void save()}>
          Save
        </Button>
        <Button variant="outline" size="sm" className="settings-action-button" onClick={revert}>
          Revert
        </Button>
        {status && <span className="theme-source-status text-xs text-muted-foreground">{status}</span>}
      </div>
      <p className="mt-2 text-xs text-muted-foreground">
        Save writes both files to disk. Revert reloads from disk. Invalid CSS can break colours until you fix or Revert.
      </p>
      <div className="mt-2 overflow-hidden rounded-md border border-border">
        <ThemeCssEditor
          key={`${generation}:${tab}`}
          initialDoc={texts[tab]}
          fontSize={editorFontSize}
          onChange={(text) => setTexts((current) => ({ ...current, [tab]: text }))}
        />
      </div>
    </div>
  );
}
