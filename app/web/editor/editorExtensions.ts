// The markdown editor's extension list and its reconfigurable slots. Extensions read the
// component's latest properties through getters, so changed callbacks never rebuild one.

import { autocompletion, closeBrackets } from "@codemirror/autocomplete";
import { history } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { bracketMatching, codeFolding, foldGutter, indentOnInput, indentUnit, syntaxHighlighting } from "@codemirror/language";
import { Compartment, EditorState, type Extension, Prec } from "@codemirror/state";
import {
  crosshairCursor,
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  lineNumbers,
  rectangularSelection,
  type ViewUpdate,
} from "@codemirror/view";
import { codeBlockLanguages } from "./codeBlockLanguages";
import { editorKeymap, type KeymapContext } from "./editorKeymap";
import { foldMarkerAlignment } from "./foldMarkerAlignment";
import { imagePasteAndDrop } from "./imagePaste";
import { highlightSyntax, listMarkStyle } from "./language/highlightSyntax";
import { headingFoldService, markdownBaseLanguage } from "./language/markdownBaseLanguage";
import { markupHidingDecorations } from "./language/markupHiding";
import { markupStylingDecorations } from "./language/markupStyling";
import { linkLint } from "./linkLint";
import type { LinkTarget } from "./markdownRendering/linkModel";
import { modLinkPointer } from "./modLinkPointer";
import { tableLineDecorations } from "./liveTables/tableLineDecorations";
import { editorBaseTheme } from "./theme/editorBaseTheme";
import { editorHighlightStyle, editorTypographyTheme } from "./theme/editorTypography";
import { autocompleteTheme, editorSelectionTheme } from "./theme/orvexCodeMirrorSharedTheme";
import { semanticRefreshEffect } from "./theme/semanticRefresh";
import { wikilinkCompletionSource } from "./wikilinkCompletion";
import { blockWidgets, type BlockWidgetGetters } from "./widgets/blockWidgets";
import { findReplaceSearch } from "./input/findReplacePanel";
import { selectionRepair } from "./selectionRepair";
import { inputHandlers } from "./input/inputHandlers";
import type { LinkClickGetters } from "./input/linkClicks";

const TRANSLUCENT = "color-mix(in srgb, var(--background-primary) 22%, transparent)";

/** What the extensions read from the component, always its latest properties. */
export interface EditorGetters extends KeymapContext, BlockWidgetGetters, LinkClickGetters {
  livePreview: () => boolean;
  hideFrontmatter: () => boolean;
  getTargets: () => readonly LinkTarget[];
  getDocumentRelPath: () => string | null;
  getImageImporter: () => ((files: File[]) => void) | undefined;
}

export interface SlotValues {
  videoBackdropChrome: boolean;
  fontSize: number;
  livePreview: boolean;
  lint: boolean;
  showLineNumbers: boolean;
  highlightActiveLine: boolean;
  gutter: boolean;
  readOnly: boolean;
  fullWidth: boolean;
}

export class EditorSlots {
  readonly videoChrome = new Compartment();
  readonly fontSize = new Compartment();
  readonly livePreview = new Compartment();
  readonly livePreviewDecorations = new Compartment();
  readonly idle = new Compartment();
  readonly scroller = new Compartment();
  readonly lineNumbers = new Compartment();
  readonly activeLine = new Compartment();
  readonly gutter = new Compartment();
  readonly readOnly = new Compartment();
  readonly typography = new Compartment();
  readonly width = new Compartment();
  readonly highlightStyle = new Compartment();
  readonly history = new Compartment();

  constructor(private readonly getters: EditorGetters) {}

  videoChromeContent(on: boolean): Extension {
    if (!on) return [];
    return Prec.highest(
      EditorView.theme({
        "&": { backgroundColor: "transparent" },
        ".cm-content": { backgroundColor: "transparent" },
        ".cm-scroller, .cm-gutters": { backgroundColor: TRANSLUCENT },
      }),
    );
  }

  fontSizeContent(px: number): Extension {
    return EditorView.theme({ "&": { fontSize: `${px}px` } });
  }

  livePreviewContent(on: boolean): Extension {
    return on ? markupHidingDecorations(semanticRefreshEffect, this.getters.hideFrontmatter) : [];
  }

  livePreviewDecorationsContent(on: boolean): Extension {
    if (!on) return [];
    return [
      markupStylingDecorations(semanticRefreshEffect, this.getters.getTargets, this.getters.getDocumentRelPath),
      blockWidgets(semanticRefreshEffect, this.getters),
    ];
  }

  idleContent(lint: boolean): Extension {
    return lint ? linkLint(this.getters.getTargets, this.getters.getDocumentRelPath) : [];
  }

  scrollerContent(videoChrome: boolean): Extension {
    return EditorView.theme({
      "&": { height: "100%" },
      ".cm-scroller": {
        height: "100%",
        overflow: "auto",
        lineHeight: "var(--orvex-type-body-line-height)",
        backgroundColor: videoChrome ? TRANSLUCENT : "var(--background-primary)",
        userSelect: "text",
      },
    });
  }

  lineNumbersContent(on: boolean): Extension {
    return on ? lineNumbers() : [];
  }

  activeLineContent(on: boolean): Extension {
    return on ? [highlightActiveLine(), highlightActiveLineGutter()] : [];
  }

  gutterContent(on: boolean): Extension {
    return on ? [foldGutter(), foldMarkerAlignment] : [];
  }

  readOnlyContent(readOnly: boolean): Extension {
    return [EditorState.readOnly.of(readOnly), EditorView.editable.of(!readOnly)];
  }

  widthContent(fullWidth: boolean): Extension {
    const available = "max(0px, calc(100% - 2 * var(--orvex-type-pad-x)))";
    return EditorView.theme({
      ".cm-content": {
        boxSizing: "border-box",
        flexGrow: "0",
        maxWidth: "100%",
        marginInline: "auto",
        paddingInline: "0",
        width: fullWidth ? available : `min(var(--orvex-type-measure), ${available})`,
      },
    });
  }

  /** The slot contents for `values`, in the order of the extension list. */
  initial(values: SlotValues) {
    return {
      slots: [
        this.videoChrome.of(this.videoChromeContent(values.videoBackdropChrome)),
        this.fontSize.of(this.fontSizeContent(values.fontSize)),
        this.livePreview.of(this.livePreviewContent(values.livePreview)),
        this.livePreviewDecorations.of(this.livePreviewDecorationsContent(values.livePreview)),
        this.idle.of(this.idleContent(values.lint)),
        this.scroller.of(this.scrollerContent(values.videoBackdropChrome)),
        this.lineNumbers.of(this.lineNumbersContent(values.showLineNumbers)),
        this.activeLine.of(this.activeLineContent(values.highlightActiveLine)),
        this.gutter.of(this.gutterContent(values.gutter)),
        this.readOnly.of(this.readOnlyContent(values.readOnly)),
      ],
      typography: this.typography.of(editorTypographyTheme(values.livePreview)),
      width: this.width.of(this.widthContent(values.fullWidth)),
      highlightStyle: this.highlightStyle.of(syntaxHighlighting(editorHighlightStyle(values.livePreview))),
      history: this.history.of(history()),
    };
  }
}

export function buildEditorExtensions(
  slots: EditorSlots,
  values: SlotValues,
  getters: EditorGetters,
  onUpdate: (update: ViewUpdate) => void,
  extra: Extension = [],
): Extension {
  const initial = slots.initial(values);
  return [
    initial.slots,
    editorBaseTheme,
    initial.typography,
    initial.width,
    drawSelection(),
    dropCursor(),
    // More than one range: an Alt-drag rectangle, Ctrl-click cursors and the find panel's "all".
    EditorState.allowMultipleSelections.of(true),
    selectionRepair(),
    rectangularSelection(),
    crosshairCursor(),
    initial.history,
    closeBrackets(),
    findReplaceSearch(),
    autocompletion({
      override: [wikilinkCompletionSource(getters.getTargets)],
      closeOnBlur: true,
      activateOnTyping: true,
      icons: false,
    }),
    markdown({
      base: markdownBaseLanguage,
      codeLanguages: codeBlockLanguages,
      extensions: [highlightSyntax, listMarkStyle],
      // The markdown keymap is part of the editor's own keymap, after the table keys.
      addKeymap: false,
    }),
    initial.highlightStyle,
    bracketMatching(),
    indentUnit.of("    "),
    indentOnInput(),
    codeFolding(),
    headingFoldService,
    tableLineDecorations(semanticRefreshEffect),
    modLinkPointer,
    imagePasteAndDrop(getters.getImageImporter),
    inputHandlers(getters),
    editorKeymap(getters),
    EditorView.lineWrapping,
    EditorView.editorAttributes.of({ class: "cm-text-font-sf" }),
    EditorView.updateListener.of(onUpdate),
    autocompleteTheme,
    editorSelectionTheme,
    extra,
  ];
}
