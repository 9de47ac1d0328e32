// The board of one canvas document: React Flow draws the cards and connections; every change is
// committed as the document's new text (reported to the main window), undo and redo step through
// text snapshots, and the editor's own reports coming back as props are recognised and ignored.
// A canvas that does not parse, or whose file cannot be written, is shown read-only so that
// nothing the user cannot see is ever replaced.

import {
  applyEdgeChanges,
  applyNodeChanges,
  Background,
  BackgroundVariant,
  ConnectionMode,
  MiniMap,
  ReactFlow,
  ReactFlowProvider,
  useReactFlow,
  useStore,
  type Connection,
  type EdgeChange,
  type EdgeTypes,
  type NodeTypes,
  type NodeChange,
} from "@xyflow/react";
import "@xyflow/react/dist/base.css";
import { useCallback, useEffect, useMemo, useRef, useState, type ClipboardEvent, type DragEvent, type KeyboardEvent, type MouseEvent } from "react";
import { renderMarkdownToHtml } from "../../editor/markdownRendering/renderMarkdown";
import { loadRenderLibrariesFor } from "../../editor/markdownRendering/renderLibraries";
import { fileKindOf } from "../../lib/documentKinds";
import { canvasPickFileDialog } from "../../shell/commands";
import { hostApi } from "../../shell/hostApi";
import { joinPath, normalizeRelativePath, pathRelativeToFolder, relativeToWorkspace } from "../../shell/pathHelpers";
import { convertFileSrc } from "../../shell/platform";
import { ContextMenu, ContextMenuTrigger } from "../../shell/ui";
import {
  canvasToFlow,
  createCanvasEdge,
  flowToCanvas,
  parseCanvasDocument,
  prepareCanvasWrite,
  serializeCanvasDocument,
  type CanvasDocument,
  type CanvasNode,
  type CanvasNodeType,
} from "../canvasModel";
import { CanvasActionsContext, CanvasViewContext, type CanvasCardActions, type CanvasViewState, type Rect } from "./canvasContext";
import { CanvasTextHistory } from "./canvasHistory";
import { canvasNodeTypes } from "./CanvasCards";
import { CanvasFilePicker, CanvasSearchDialog, usePrompt, type AvailableFile } from "./CanvasDialogs";
import { canvasEdgeTypes } from "./CanvasEdgeView";
import * as ops from "./canvasOperations";
import type { FlowEdge, FlowNode, FlowState, Point } from "./canvasOperations";
import { CanvasCardMenuItems, CanvasChips, CanvasExportButtons, CanvasSelectionToolbar, CanvasViewToolbar, type ViewSettings } from "./CanvasToolbars";
import { exportFileName } from "./canvasOperations";
import { nextFrame, offerDownload, renderCanvasPng } from "./exportPng";
import { loadFilePreview, previewKey, previewTarget, type CanvasFilePreview, type PreviewHost } from "./filePreviews";

export const INVALID_CANVAS_SUFFIX = " The canvas stays read-only until the file is valid; nothing is written until then.";

export interface JsonCanvasEditorProps {
  filePath: string;
  folderPath: string;
  contentText: string;
  availableFiles: AvailableFile[];
  /** The file cannot be written: the board is read-only. */
  fileReadOnly?: boolean;
  onChangeText: (text: string) => void;
  onOpenPath: (path: string) => void;
  onOpenUrl: (url: string) => void;
}

const DEFAULT_POINTER: Point = { x: 80, y: 80 };
const selectPaneMeasured = (state: { width: number; height: number }) => state.width > 0 && state.height > 0;
const GRID: [number, number] = [20, 20];
// Large boards draw only the cards in view; small ones draw all (no culling work per frame).
const VISIBLE_ONLY_ABOVE = 200;
const PREPARE_SLICE_MS = 6;

const previewHost: PreviewHost = {
  // A note's math and diagrams render once their libraries have loaded (a failed load shows their source).
  readText: (path) =>
    hostApi.files.readText(path).then((answer) => loadRenderLibrariesFor(answer.text).then(() => answer, () => answer)),
  assetUrl: convertFileSrc,
  renderMarkdown: (markdown) => renderMarkdownToHtml({ markdown, stripFrontmatter: true }),
};

/** Keys, pastes and drops aimed at a text field belong to the field. */
export function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  return tag === "TEXTAREA" || tag === "SELECT" || (tag === "INPUT" && !["button", "checkbox", "radio"].includes((target as HTMLInputElement).type));
}

function withSelection(flow: FlowState, selectedNodes: Set<string>, selectedEdges: Set<string>): FlowState {
  return {
    nodes: flow.nodes.map((node) => (selectedNodes.has(node.id) ? { ...node, selected: true } : node)),
    edges: flow.edges.map((edge) => (selectedEdges.has(edge.id) ? { ...edge, selected: true } : edge)),
  };
}

function Editor(props: JsonCanvasEditorProps) {
  const { filePath, folderPath, contentText, availableFiles, fileReadOnly = false } = props;
  const propsRef = useRef(props);
  propsRef.current = props;
  const flowApi = useReactFlow<FlowNode, FlowEdge>();
  const paneMeasured = useStore(selectPaneMeasured);

  const history = useRef<CanvasTextHistory | null>(null);
  history.current ??= new CanvasTextHistory(contentText);
  const [parsed, setParsed] = useState(() => parseCanvasDocument(contentText));
  const documentRef = useRef<CanvasDocument>(parsed.document);
  const [flow, setFlowState] = useState<FlowState>(() => {
    const drawn = canvasToFlow(parsed.document) as FlowState;
    return { ...drawn, nodes: ops.withCardHandles(drawn.nodes) };
  });
  const flowRef = useRef(flow);
  const [, setHistoryVersion] = useState(0);

  const [view, setView] = useState<ViewSettings>({ snapToGrid: true, snapToObjects: true, minimap: false, readOnly: false });
  const [tool, setTool] = useState<"pointer" | "hand">("pointer");
  const [spaceHeld, setSpaceHeld] = useState(false);
  const [editingCardId, setEditingCardId] = useState<string | null>(null);
  const [editingEdgeId, setEditingEdgeId] = useState<string | null>(null);
  const [previews, setPreviews] = useState<ReadonlyMap<string, CanvasFilePreview>>(new Map());
  const [pickerMode, setPickerMode] = useState<"note" | "media" | null>(null);
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchQuery, setSearchQuery] = useState("");
  const [menuCardId, setMenuCardId] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [ask, promptDialog] = usePrompt();

  const shellRef = useRef<HTMLDivElement>(null);
  const lastPointer = useRef<Point>(DEFAULT_POINTER);
  const groupDrag = useRef<{ groupId: string; start: Point; cards: Map<string, Point> } | null>(null);
  const groupResize = useRef<{ id: string; content: Rect | null } | null>(null);
  const menuTarget = useRef<string | null>(null);
  const fittedPath = useRef<string | null>(null);
  const shownPath = useRef(filePath);

  const forcedReadOnly = fileReadOnly || parsed.error !== null;
  const readOnly = view.readOnly || forcedReadOnly;
  const readOnlyRef = useRef(readOnly);
  readOnlyRef.current = readOnly;

  const setFlow = useCallback((next: FlowState) => {
    const placed = { ...next, nodes: ops.withCardHandles(next.nodes) };
    flowRef.current = placed;
    setFlowState(placed);
  }, []);

  /** Shows `next`, writes it into the document and reports the new text (unless it is unchanged). */
  const commit = useCallback(
    (next: FlowState | null) => {
      if (!next || readOnlyRef.current) return;
      setFlow(next);
      const document = flowToCanvas(documentRef.current, next.nodes, next.edges);
      documentRef.current = document;
      const outcome = history.current!.commit(serializeCanvasDocument(document));
      if (outcome.report) {
        setHistoryVersion((version) => version + 1);
        propsRef.current.onChangeText(outcome.text);
      }
    },
    [setFlow],
  );

  /** Shows a text as the board (a reload, an undo step, another canvas), keeping what was selected. */
  const applyText = useCallback(
    (text: string, keepSelection: boolean) => {
      const result = parseCanvasDocument(text);
      setParsed(result);
      documentRef.current = result.document;
      const current = flowRef.current;
      const drawn = canvasToFlow(result.document) as FlowState;
      setFlow(
        keepSelection
          ? withSelection(drawn, new Set(current.nodes.filter((n) => n.selected).map((n) => n.id)), new Set(current.edges.filter((e) => e.selected).map((e) => e.id)))
          : drawn,
      );
      setHistoryVersion((version) => version + 1);
    },
    [setFlow],
  );

  // Text from outside: another canvas, a reload from disk, or an echo of this editor's report.
  useEffect(() => {
    const texts = history.current!;
    if (shownPath.current !== filePath) {
      shownPath.current = filePath;
      texts.reset(contentText);
      setEditingCardId(null);
      setEditingEdgeId(null);
      applyText(contentText, false);
      return;
    }
    if (texts.receive(contentText)) applyText(contentText, true);
  }, [filePath, contentText, applyText]);


  // Once a board is drawn, its text is written ahead in short slices between frames, so that the
  // first drag step on a large board is as quick as the ones after it.
  useEffect(() => {
    let timer = 0;
    const slice = (start: number) => {
      const next = prepareCanvasWrite(parsed.document, start, performance.now() + PREPARE_SLICE_MS);
      if (next !== null) timer = window.setTimeout(() => slice(next), 0);
    };
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => slice(0), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [parsed]);

  const canvasPath = pathRelativeToFolder(filePath, folderPath) ?? filePath.split(/[\\/]/).pop() ?? filePath;

  // File previews, all loaded again whenever the file cards, the folder or the canvas change.
  const cardsForPreview = flow.nodes.map((node) => node.data.canvasNode);
  const previewsKey = previewKey(cardsForPreview, folderPath, canvasPath);
  const previewLoad = useRef(0);
  useEffect(() => {
    const token = ++previewLoad.current;
    const cards = flowRef.current.nodes.map((node) => node.data.canvasNode).filter((card) => card.type === "file");
    if (cards.length === 0) {
      setPreviews(new Map());
      return;
    }
    void Promise.all(cards.map(async (card) => [card.id, await loadFilePreview(card, folderPath, canvasPath, previewHost)] as const)).then((loaded) => {
      if (token === previewLoad.current) setPreviews(new Map(loaded));
    });
    // The key stands for the cards it was made from.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [previewsKey]);

  // -------------------------------------------------------------------------------------------
  // Points and view

  // Fits cards by their stored boxes: React Flow's own fit waits until every card has been
  // measured, which never happens for cards a large board does not draw.
  const fitCards = useCallback(
    (ids: string[] | null, padding: number, duration: number) => {
      const nodes = flowRef.current.nodes;
      const chosen = ids ? nodes.filter((node) => ids.includes(node.id)) : nodes;
      const bounds = ops.cardsBounds(chosen);
      if (!bounds) return Promise.resolve(false);
      return flowApi.fitBounds(bounds, { padding, duration });
    },
    [flowApi],
  );

  const viewCentre = useCallback((): Point => {
    const rect = shellRef.current?.getBoundingClientRect();
    if (!rect || rect.width === 0) return DEFAULT_POINTER;
    return flowApi.screenToFlowPosition({ x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 });
  }, [flowApi]);

  // Once per canvas, as soon as the plane has its size: fit its cards into view.
  useEffect(() => {
    if (!paneMeasured || fittedPath.current === filePath || parsed.error !== null || flow.nodes.length === 0) return;
    fittedPath.current = filePath;
    const frame = requestAnimationFrame(() => void fitCards(null, 0.24, 0));
    return () => cancelAnimationFrame(frame);
  }, [paneMeasured, filePath, parsed.error, flow.nodes.length, fitCards]);

  const zoomToCard = useCallback((id: string) => void fitCards([id], 0.35, 180), [fitCards]);

  const fitSelection = useCallback(() => {
    const chosen = flowRef.current.nodes.filter((node) => node.selected);
    if (chosen.length > 0) void fitCards(chosen.map((node) => node.id), 0.2, 180);
    else void fitCards(null, 0.16, 180);
  }, [fitCards]);

  const resetZoom = useCallback(() => {
    const nodes = flowRef.current.nodes;
    const chosen = nodes.filter((node) => node.selected);
    const bounds = ops.cardsBounds(chosen.length > 0 ? chosen : nodes);
    const centre = bounds ? { x: bounds.x + bounds.width / 2, y: bounds.y + bounds.height / 2 } : { x: 0, y: 0 };
    void flowApi.setCenter(centre.x, centre.y, { zoom: 1, duration: 160 });
  }, [flowApi]);

  // -------------------------------------------------------------------------------------------
  // Adding cards

  const addCardAt = useCallback(
    (type: CanvasNodeType, point: Point, value?: string) => {
      if (readOnlyRef.current) return;
      commit(ops.addCardAt(flowRef.current, type, point, value));
    },
    [commit],
  );
  const addCard = useCallback((type: CanvasNodeType, value?: string) => addCardAt(type, viewCentre(), value), [addCardAt, viewCentre]);

  const openPicker = useCallback((mode: "note" | "media") => {
    if (!readOnlyRef.current) setPickerMode(mode);
  }, []);

  const pickerFiles = useMemo(
    () => availableFiles.filter((file) => (pickerMode === "note" ? fileKindOf(file.relPath) === "markdown" : fileKindOf(file.relPath) !== "markdown")),
    [availableFiles, pickerMode],
  );

  const chooseFromPicker = useCallback(
    (relPath: string) => {
      setPickerMode(null);
      addCardAt("file", lastPointer.current, relPath);
    },
    [addCardAt],
  );

  const chooseFromSystem = useCallback(async () => {
    const mode = pickerMode;
    if (!mode) return;
    try {
      const answer = await canvasPickFileDialog(mode, folderPath);
      const path = answer?.path;
      if (!path) return;
      const markdown = fileKindOf(path) === "markdown";
      // A file of the wrong kind is ignored; the picker stays open.
      if ((mode === "note") !== markdown) return;
      setPickerMode(null);
      addCardAt("file", lastPointer.current, relativeToWorkspace(folderPath, canvasPath, path));
    } catch {
      // A dialog that cannot be shown adds nothing.
    }
  }, [pickerMode, folderPath, canvasPath, addCardAt]);

  // -------------------------------------------------------------------------------------------
  // Card and connection operations

  const findCard = (id: string) => flowRef.current.nodes.find((node) => node.id === id);

  const replaceCard = useCallback(
    (id: string, card: CanvasNode) => {
      const state = flowRef.current;
      commit({
        ...state,
        nodes: state.nodes.map((node) => (node.id === id ? { ...ops.flowNodeOf(card, node.selected), position: node.position, width: node.width, height: node.height } : node)),
      });
    },
    [commit],
  );

  const actions = useMemo<CanvasCardActions>(
    () => ({
      updateCard: (id, card) => commit(ops.updateCard(flowRef.current, id, card)),
      updateEdge: (id, edge) => commit(ops.updateEdge(flowRef.current, id, edge)),
      deleteCard: (id) => commit(ops.deleteCard(flowRef.current, id)),
      deleteEdge: (id) => commit(ops.deleteEdge(flowRef.current, id)),
      duplicateCard: (id) => commit(ops.duplicateCard(flowRef.current, id)),
      ungroup: (id) => commit(ops.ungroupCards(flowRef.current, [id])),
      setCardColor: (id, color) => commit(ops.setCardColor(flowRef.current, id, color)),
      setTextAlign: (id, align) => commit(ops.setTextAlign(flowRef.current, id, align)),
      convertToFile: (id) => {
        const node = flowRef.current.nodes.find((candidate) => candidate.id === id);
        if (!node || node.type !== "text" || readOnlyRef.current) return;
        const card = node.data.canvasNode;
        void (async () => {
          const answer = await ask("Save text card as note", `${ops.canvasCardLabel(card)}.md`);
          if (!answer || !answer.trim()) return;
          const name = /\.md$/i.test(answer) ? answer : `${answer}.md`;
          // The note stays inside the canvas's folder.
          const relPath = answer.includes("\0") ? null : normalizeRelativePath(name);
          if (!relPath) return;
          try {
            await hostApi.files.createFile(joinPath(propsRef.current.folderPath, relPath), card.text ?? "");
          } catch (error) {
            setNotice(typeof error === "string" ? error : error instanceof Error ? error.message : "The note could not be created.");
            return;
          }
          const current = flowRef.current.nodes.find((candidate) => candidate.id === id);
          if (current) replaceCard(id, { ...current.data.canvasNode, type: "file", file: relPath });
        })();
      },
      swapFile: (id) => {
        const node = flowRef.current.nodes.find((candidate) => candidate.id === id);
        if (!node || node.type !== "file" || readOnlyRef.current) return;
        void ask("Swap file", node.data.canvasNode.file ?? "").then((answer) => {
          if (!answer || !answer.trim()) return;
          commit(ops.setCardFields(flowRef.current, id, { file: answer }, ["subpath"]));
        });
      },
      beginEditCard: (id) => {
        if (flowRef.current.nodes.find((node) => node.id === id)?.type === "text") setEditingCardId(id);
      },
      endEditCard: (id) => setEditingCardId((current) => (current === id ? null : current)),
      beginEditEdge: (id) => setEditingEdgeId(id),
      endEditEdge: (id) => setEditingEdgeId((current) => (current === id ? null : current)),
      selectEdge: (id) => {
        const state = flowRef.current;
        setFlow({
          nodes: state.nodes.map((node) => (node.selected ? { ...node, selected: false } : node)),
          edges: state.edges.map((edge) => ({ ...edge, selected: edge.id === id })),
        });
      },
      openFile: (relPath) => {
        if (!relPath) return;
        const { folderPath: folder, filePath: canvasFile } = propsRef.current;
        const target = previewTarget(relPath, folder, pathRelativeToFolder(canvasFile, folder) ?? canvasFile);
        if (target.relPath) propsRef.current.onOpenPath(target.absolutePath);
      },
      openUrl: (url) => propsRef.current.onOpenUrl(url),
      zoomToCard,
      targetCardMenu: (id) => {
        menuTarget.current = id;
      },
      groupResizeStart: (id) => {
        const group = flowRef.current.nodes.find((node) => node.id === id);
        if (!group || group.type !== "group") return;
        groupResize.current = { id, content: ops.cardsBounds(ops.cardsInside(flowRef.current.nodes, group)) };
      },
      groupResizeAllowed: (id, next) => groupResize.current?.id !== id || ops.groupResizeAllowed(groupResize.current.content, next),
    }),
    [commit, ask, replaceCard, setFlow, zoomToCard],
  );

  // -------------------------------------------------------------------------------------------
  // Undo and redo

  const undo = useCallback(() => {
    if (readOnlyRef.current) return;
    const outcome = history.current!.undo();
    if (!outcome.report) return;
    applyText(outcome.text, true);
    propsRef.current.onChangeText(outcome.text);
  }, [applyText]);

  const redo = useCallback(() => {
    if (readOnlyRef.current) return;
    const outcome = history.current!.redo();
    if (!outcome.report) return;
    applyText(outcome.text, true);
    propsRef.current.onChangeText(outcome.text);
  }, [applyText]);

  // -------------------------------------------------------------------------------------------
  // React Flow changes

  const onNodesChange = useCallback(
    (changes: NodeChange<FlowNode>[]) => {
      const base = flowRef.current;
      const locked = readOnlyRef.current;
      const allowed = locked ? changes.filter((change) => change.type === "select" || (change.type === "dimensions" && !change.setAttributes)) : changes;
      if (allowed.length === 0) return;
      const next = { ...base, nodes: applyNodeChanges(allowed, base.nodes) };
      const changesDocument = allowed.some((change) => {
        if (change.type === "select") return false;
        if (change.type === "dimensions") {
          if (!change.setAttributes || !change.dimensions) return false;
          const node = base.nodes.find((candidate) => candidate.id === change.id);
          const card = node ? ops.currentCard(node) : null;
          return !card || Math.round(change.dimensions.width) !== Math.round(card.width) || Math.round(change.dimensions.height) !== Math.round(card.height);
        }
        // A group drag moves the cards inside along and is committed once when it stops.
        if (change.type === "position" && groupDrag.current) return false;
        return true;
      });
      if (changesDocument && !locked) commit(next);
      else setFlow(next);
    },
    [commit, setFlow],
  );

  const onEdgesChange = useCallback(
    (changes: EdgeChange<FlowEdge>[]) => {
      const base = flowRef.current;
      const allowed = readOnlyRef.current ? changes.filter((change) => change.type === "select") : changes;
      if (allowed.length === 0) return;
      const next = { ...base, edges: applyEdgeChanges(allowed, base.edges) };
      if (allowed.some((change) => change.type !== "select")) commit(next);
      else setFlow(next);
    },
    [commit, setFlow],
  );

  const onConnect = useCallback(
    (connection: Connection) => {
      if (readOnlyRef.current) return;
      const edge = createCanvasEdge({
        fromNode: connection.source,
        fromSide: connection.sourceHandle as never,
        toNode: connection.target,
        toSide: connection.targetHandle as never,
      });
      const base = flowRef.current;
      commit({ ...base, edges: [...base.edges, ops.flowEdgeOf(edge)] });
    },
    [commit],
  );

  const onNodeDragStart = useCallback(
    (event: { altKey: boolean }, node: FlowNode) => {
      if (readOnlyRef.current) return;
      const base = flowRef.current;
      if (event.altKey) {
        // The copies stay behind; the originals move.
        const moving = base.nodes.filter((candidate) => candidate.selected || candidate.id === node.id);
        const now = Date.now();
        const copies = moving.map((original) => ops.flowNodeOf({ ...ops.currentCard(original), id: `${original.id}-copy-${now.toString(36)}` }));
        commit({ ...base, nodes: [...base.nodes, ...copies] });
      }
      if (node.type === "group") {
        const inside = ops.cardsInside(flowRef.current.nodes, node).filter((card) => !card.selected);
        groupDrag.current = { groupId: node.id, start: { ...node.position }, cards: new Map(inside.map((card) => [card.id, { ...card.position }])) };
      }
    },
    [commit],
  );

  const onNodeDrag = useCallback(
    (_event: unknown, node: FlowNode) => {
      const drag = groupDrag.current;
      if (!drag || drag.groupId !== node.id) return;
      const dx = node.position.x - drag.start.x;
      const dy = node.position.y - drag.start.y;
      const base = flowRef.current;
      setFlow({
        ...base,
        nodes: base.nodes.map((card) => {
          const start = drag.cards.get(card.id);
          return start ? { ...card, position: { x: start.x + dx, y: start.y + dy } } : card;
        }),
      });
    },
    [setFlow],
  );

  const onNodeDragStop = useCallback(() => {
    if (!groupDrag.current) return;
    groupDrag.current = null;
    commit(flowRef.current);
  }, [commit]);

  // -------------------------------------------------------------------------------------------
  // Selection operations

  const selectionOp = useCallback((op: (state: FlowState) => FlowState | null) => commit(op(flowRef.current)), [commit]);
  const selection = useMemo(() => ops.summarizeSelection(flow), [flow]);

  // -------------------------------------------------------------------------------------------
  // Keys, pastes, drops, pointer

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLDivElement>) => {
      if (isTextTarget(event.target)) return;
      const key = event.key.toLowerCase();
      const command = event.metaKey || event.ctrlKey;
      if (key === " " && !command) {
        setSpaceHeld(true);
        event.preventDefault();
        return;
      }
      if (command && key === "f") {
        event.preventDefault();
        setSearchOpen(true);
      } else if (event.shiftKey && (event.key === "1" || event.key === "2" || event.code === "Digit1" || event.code === "Digit2")) {
        event.preventDefault();
        fitSelection();
      } else if (command && key === "d") {
        event.preventDefault();
        selectionOp((state) => ops.duplicateSelection(state));
      } else if (command && key === "z") {
        event.preventDefault();
        if (event.shiftKey) redo();
        else undo();
      } else if (command && key === "y") {
        event.preventDefault();
        redo();
      } else if (key === "backspace" || key === "delete") {
        event.preventDefault();
        selectionOp(ops.deleteSelection);
      } else if (!command && !readOnlyRef.current) {
        if (key === "t") addCardAt("text", lastPointer.current);
        else if (key === "n") openPicker("note");
        else if (key === "m") openPicker("media");
        else if (key === "l") addCard("link", "https://");
        else if (key === "g") selectionOp((state) => ops.groupSelection(state, viewCentre()));
        else return;
        event.preventDefault();
      }
    },
    [addCard, addCardAt, fitSelection, openPicker, redo, selectionOp, undo, viewCentre],
  );

  const onKeyUp = useCallback((event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === " ") setSpaceHeld(false);
  }, []);

  const onPaste = useCallback(
    (event: ClipboardEvent<HTMLDivElement>) => {
      if (isTextTarget(event.target)) return;
      const text = event.clipboardData.getData("text/plain");
      if (!text) return;
      event.preventDefault();
      const card = ops.cardForText(text, true);
      addCard(card.type, card.value);
    },
    [addCard],
  );

  const onDragOver = useCallback((event: DragEvent<HTMLDivElement>) => {
    if (isTextTarget(event.target)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = readOnlyRef.current ? "none" : "copy";
  }, []);

  const onDrop = useCallback(
    (event: DragEvent<HTMLDivElement>) => {
      if (isTextTarget(event.target)) return;
      event.preventDefault();
      const card = ops.cardForDrop(event.dataTransfer.getData("text/uri-list"), event.dataTransfer.getData("text/plain"));
      if (!card) return;
      addCardAt(card.type, flowApi.screenToFlowPosition({ x: event.clientX, y: event.clientY }), card.value);
    },
    [addCardAt, flowApi],
  );

  const onPointerMove = useCallback(
    (event: React.PointerEvent<HTMLDivElement>) => {
      lastPointer.current = flowApi.screenToFlowPosition({ x: event.clientX, y: event.clientY });
    },
    [flowApi],
  );

  const onPointerDownCapture = useCallback((event: React.PointerEvent<HTMLDivElement>) => {
    // The plane keeps the keys: a press outside a text field focuses the editor.
    if (!isTextTarget(event.target) && !(event.target instanceof Element && event.target.closest("[role=dialog], [role=menu]"))) {
      shellRef.current?.focus({ preventScroll: true });
    }
  }, []);

  const onDoubleClick = useCallback(
    (event: MouseEvent<HTMLDivElement>) => {
      if (!(event.target instanceof Element) || !event.target.classList.contains("react-flow__pane")) return;
      addCardAt("text", flowApi.screenToFlowPosition({ x: event.clientX, y: event.clientY }));
    },
    [addCardAt, flowApi],
  );

  // -------------------------------------------------------------------------------------------
  // Export

  const exportPng = useCallback(
    async (mode: "viewport" | "full") => {
      const plane = shellRef.current?.querySelector<HTMLElement>(".react-flow");
      if (!plane) return;
      const before = flowApi.getViewport();
      try {
        if (mode === "full") {
          await fitCards(null, 0.12, 0);
          await nextFrame();
        }
        const blob = await renderCanvasPng(plane);
        offerDownload(blob, exportFileName(propsRef.current.filePath, mode));
      } catch (error) {
        setNotice(`Export failed: ${error instanceof Error ? error.message : String(error)}`);
      } finally {
        if (mode === "full") void flowApi.setViewport(before);
      }
    },
    [flowApi, fitCards],
  );

  // -------------------------------------------------------------------------------------------
  // The card menu

  const menuCard = menuCardId ? findCard(menuCardId)?.data.canvasNode : undefined;
  const menuActions = useMemo(() => {
    const id = menuCardId ?? "";
    return {
      edit: () => actions.beginEditCard(id),
      duplicate: () => actions.duplicateCard(id),
      ungroup: () => actions.ungroup(id),
      swapFile: () => actions.swapFile(id),
      convertToFile: () => actions.convertToFile(id),
      align: (align: Parameters<CanvasCardActions["setTextAlign"]>[1]) => actions.setTextAlign(id, align),
      color: (color: string | null) => actions.setCardColor(id, color),
      remove: () => actions.deleteCard(id),
    };
  }, [actions, menuCardId]);

  const viewState = useMemo<CanvasViewState>(() => ({ editingCardId, editingEdgeId, previews, readOnly }), [editingCardId, editingEdgeId, previews, readOnly]);
  const panning = tool === "hand" || spaceHeld;
  const selectedCount = selection.cards + selection.edges;
  const empty = parsed.error === null && flow.nodes.length === 0 && flow.edges.length === 0;

  return (
    <CanvasActionsContext.Provider value={actions}>
      <CanvasViewContext.Provider value={viewState}>
        <div
          ref={shellRef}
          className={`json-canvas-editor-shell${readOnly ? " is-readonly" : ""}${panning ? " is-pan-tool" : ""}`}
          tabIndex={0}
          onKeyDown={onKeyDown}
          onKeyUp={onKeyUp}
          onBlur={() => setSpaceHeld(false)}
          onPaste={onPaste}
          onDragOver={onDragOver}
          onDrop={onDrop}
          onPointerMove={onPointerMove}
          onPointerDownCapture={onPointerDownCapture}
          onDoubleClick={onDoubleClick}
        >
          <ContextMenu
            open={menuOpen}
            onOpenChange={(open) => {
              const target = menuTarget.current;
              menuTarget.current = null;
              if (open && target) setMenuCardId(target);
              setMenuOpen(open && target !== null);
            }}
          >
            <ContextMenuTrigger className="json-canvas-flow" render={<div />}>
              <ReactFlow<FlowNode, FlowEdge>
                nodes={flow.nodes}
                edges={flow.edges}
                nodeTypes={canvasNodeTypes as unknown as NodeTypes}
                edgeTypes={canvasEdgeTypes as unknown as EdgeTypes}
                onNodesChange={onNodesChange}
                onEdgesChange={onEdgesChange}
                onConnect={onConnect}
                onNodeDragStart={onNodeDragStart}
                onNodeDrag={onNodeDrag}
                onNodeDragStop={onNodeDragStop}
                onEdgeClick={(_event, edge) => actions.selectEdge(edge.id)}
                onEdgeDoubleClick={(_event, edge) => {
                  actions.selectEdge(edge.id);
                  actions.beginEditEdge(edge.id);
                }}
                connectionMode={ConnectionMode.Loose}
                connectionRadius={32}
                autoPanOnConnect
                nodesDraggable={!readOnly}
                nodesConnectable={!readOnly}
                elementsSelectable
                deleteKeyCode={null}
                multiSelectionKeyCode={["Meta", "Shift"]}
                selectionKeyCode={null}
                selectionOnDrag={!panning}
                panOnDrag={panning ? true : [1, 2]}
                panOnScroll
                zoomOnDoubleClick={false}
                zoomActivationKeyCode={["Meta", "Control"]}
                snapToGrid={view.snapToGrid && !spaceHeld}
                snapGrid={GRID}
                minZoom={0.1}
                maxZoom={4}
                defaultViewport={{ x: 0, y: 0, zoom: 1 }}
                onlyRenderVisibleElements={flow.nodes.length > VISIBLE_ONLY_ABOVE}
                proOptions={{ hideAttribution: true }}
                defaultEdgeOptions={{ type: "jsonCanvas" }}
              >
                <Background variant={BackgroundVariant.Dots} gap={20} size={1} className="json-canvas-background" />
                {view.minimap && (
                  <MiniMap
                    className="json-canvas-minimap"
                    ariaLabel="Canvas minimap"
                    pannable
                    zoomable
                    nodeBorderRadius={10}
                    nodeStrokeWidth={2}
                    nodeClassName={(node) => `json-canvas-minimap-node is-${node.type ?? "text"}${node.selected ? " is-selected" : ""}`}
                    style={{ width: 188, height: 126 }}
                  />
                )}
              </ReactFlow>
            </ContextMenuTrigger>
            {menuCard && <CanvasCardMenuItems card={menuCard} actions={menuActions} />}
          </ContextMenu>

          <CanvasExportButtons onExport={(mode) => void exportPng(mode)} />
          <CanvasViewToolbar
            tool={tool}
            settings={view}
            forcedReadOnly={forcedReadOnly}
            canUndo={history.current.canUndo}
            canRedo={history.current.canRedo}
            onTool={setTool}
            onSetting={(key, value) => setView((current) => ({ ...current, [key]: value }))}
            onNewText={() => addCard("text")}
            onZoomIn={() => void flowApi.zoomIn({ duration: 120 })}
            onResetZoom={resetZoom}
            onFit={() => void fitCards(null, 0.16, 180)}
            onZoomOut={() => void flowApi.zoomOut({ duration: 120 })}
            onUndo={undo}
            onRedo={redo}
            onSearch={() => setSearchOpen(true)}
          />
          {selectedCount > 1 && (
            <CanvasSelectionToolbar
              summary={selection}
              readOnly={readOnly}
              onDuplicate={() => selectionOp((state) => ops.duplicateSelection(state))}
              onGroup={() => selectionOp((state) => ops.groupSelection(state, viewCentre()))}
              onUngroup={() => selectionOp(ops.ungroupSelection)}
              onAlign={(side) => selectionOp((state) => ops.alignSelection(state, side))}
              onTidy={() => selectionOp(ops.tidyCards)}
              onRouting={(routing) => selectionOp((state) => ops.setSelectionRouting(state, routing))}
              onArrow={(end, arrow) => selectionOp((state) => ops.setSelectionArrow(state, end, arrow))}
              onColor={(color) => selectionOp((state) => ops.setSelectionColor(state, color))}
              onDelete={() => selectionOp(ops.deleteSelection)}
            />
          )}
          <CanvasChips onText={() => addCard("text")} onNote={() => openPicker("note")} onMedia={() => openPicker("media")} />
          {view.snapToObjects && !readOnly && <div className="json-canvas-status-pill">Snapping</div>}
          {(parsed.error || notice) && (
            <div className="json-canvas-error-banner" role="alert">
              {parsed.error ? `${parsed.error}${INVALID_CANVAS_SUFFIX}` : notice}
            </div>
          )}
          {empty && (
            <div className="json-canvas-empty-hint">
              <div className="json-canvas-empty-hint-caption">Start a canvas</div>
              <div>Double-click anywhere, press T, or drop a note from the sidebar.</div>
            </div>
          )}
          <CanvasSearchDialog
            open={searchOpen}
            query={searchQuery}
            nodes={flow.nodes}
            onQueryChange={setSearchQuery}
            onOpenChange={setSearchOpen}
            onChoose={(id) => {
              setSearchOpen(false);
              zoomToCard(id);
            }}
          />
          <CanvasFilePicker
            mode={pickerMode}
            files={pickerFiles}
            onClose={() => setPickerMode(null)}
            onChoose={chooseFromPicker}
            onChooseFromSystem={() => void chooseFromSystem()}
          />
          {promptDialog}
        </div>
      </CanvasViewContext.Provider>
    </CanvasActionsContext.Provider>
  );
}

export function JsonCanvasEditor(props: JsonCanvasEditorProps) {
  return (
    <ReactFlowProvider>
      <Editor {...props} />
    </ReactFlowProvider>
  );
}
