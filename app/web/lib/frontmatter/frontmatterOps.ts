// Edit operations on a markdown text's frontmatter block, applied all or nothing.
//
// The operations edit the parsed YAML document rather than a plain copy of its values, so that
// what they do not touch keeps its exact text: comments, quoting, "1.10", "007", integers beyond
// 2^53 and flow lists like "[a,b]" survive an edit of another key. Untouched scalars (block texts
// and texts wrapped over several lines too), flow collections and block lists and mappings are
// written back as their source text; everything else is written by the yaml library, in the
// block's own indentation of mappings and lists where it keeps to one (else two spaces, lists
// indented under their key), line width 80. A call that changes no value and no key order answers
// the text unchanged.

import {
  Document,
  Pair,
  Scalar,
  YAMLMap,
  YAMLSeq,
  isAlias,
  isCollection,
  isMap,
  isNode,
  isScalar,
  isSeq,
  parseDocument,
  visit,
  type Node,
  type ScalarTag,
} from "yaml";
import { stringifyString } from "yaml/util";
import {
  FRONTMATTER_YAML_OPTIONS,
  parseFrontmatter,
  toPlainValue,
  type FrontmatterPath,
  type PlainValue,
  type YamlOptions,
} from "./frontmatter";
import { scanFrontmatterFences } from "./frontmatterFences";

export type FrontmatterOp =
  | { type: "set"; path: FrontmatterPath; value: PlainValue }
  | { type: "delete"; path: FrontmatterPath }
  | { type: "addObjectKey"; path: FrontmatterPath; key: string; value: PlainValue }
  | { type: "addListItem"; path: FrontmatterPath; value: PlainValue; index?: number }
  | { type: "renameKey"; path: FrontmatterPath; key: string }
  | { type: "reorderRootKeys"; keys: string[] };

/**
 * Source text to be written back as it stands. A text spanning lines below the top level (a block
 * text, "|" or ">", or one wrapped over several lines) also names the indentation of its later
 * lines: they stay as written only where the writer puts its key no deeper than they are, else the
 * text is written anew.
 */
class SourceText {
  constructor(
    readonly text: string,
    readonly lines?: { node: Scalar; indent: number },
  ) {}
}

const sourceTextTag: ScalarTag = {
  tag: "tag:orvex.local,2024:source-text",
  default: true,
  identify: (value) => value instanceof SourceText,
  resolve: (value) => value,
  stringify: (item, ctx, onComment, onChompKeep) => {
    const source = (item as Scalar).value as SourceText;
    // `ctx.indent` is where the writer would put the text's later lines, one step deeper than its key.
    if (source.lines && source.lines.indent < ctx.indent.length) return stringifyString(source.lines.node, ctx, onComment, onChompKeep);
    return source.text;
  },
};

/** A block text's header with an explicit indentation digit ("|2", ">-4"). */
const EXPLICIT_INDENT = /^[|>][+-]?[1-9]/;

/**
 * Stands for the one space the writer puts after a key's ":" where the source had other blanks
 * there (a tab, as some programs write "title:\ttext"): the written text drops it with that space.
 * Never found in a block that holds it already (see `withSpacing`).
 */
const WRITER_SPACE = "\u0000orvex-writer-space\u0000";

/**
 * A value written back as its source text, with the blanks that stood between its key's ":" and
 * it: beyond the one space the writer puts there ("a:   1"), or in its place ("a:<tab>1").
 */
function withSpacing(written: unknown, key: unknown, source: unknown, yamlSource: string): unknown {
  if (!isScalar(written) || !(written.value instanceof SourceText) || !isNode(key) || !key.range || !isNode(source) || !source.range) return written;
  const colon = yamlSource.indexOf(":", key.range[1]);
  if (colon < 0 || !/^[ \t]*$/.test(yamlSource.slice(key.range[1], colon))) return written;
  const gap = yamlSource.slice(colon + 1, source.range[0]);
  if (gap === " " || !/^[ \t]+$/.test(gap)) return written;
  if (gap.startsWith(" ")) {
    written.value = new SourceText(gap.slice(1) + written.value.text, written.value.lines);
  } else if (!yamlSource.includes(WRITER_SPACE)) {
    written.value = new SourceText(WRITER_SPACE + gap + written.value.text, written.value.lines);
  }
  return written;
}

/** The written YAML with the writer's space dropped where the source had other blanks. */
const withoutWriterSpace = (yaml: string) => (yaml.includes(WRITER_SPACE) ? yaml.split(` ${WRITER_SPACE}`).join("").split(WRITER_SPACE).join("") : yaml);

/**
 * Where a list's or mapping's text ends once the comment the parser gave it after its last item
 * (`comment`: its lines, then an empty one per blank line that followed) is taken in: the end of
 * the last such line, or `end` without a comment. Null when the lines there do not hold it.
 */
function trailingCommentEnd(yamlSource: string, end: number, comment: string | null | undefined, column: number): number | null {
  if (!comment) return end;
  const lines = comment.replace(/\r/g, "").split("\n");
  let blanks = 0;
  while (lines.length > 0 && lines[lines.length - 1] === "") {
    lines.pop();
    blanks += 1;
  }
  let at = end;
  const nextLine = () => {
    const lineEnd = yamlSource.indexOf("\n", at);
    const line = yamlSource.slice(at, lineEnd < 0 ? yamlSource.length : lineEnd).replace(/\r$/, "");
    at = lineEnd < 0 ? yamlSource.length : lineEnd + 1;
    return line;
  };
  for (const text of lines) {
    const match = /^([ \t]*)#(.*)$/.exec(nextLine());
    if (!match || match[1]!.length <= column || match[2] !== text) return null;
  }
  for (let n = 0; n < blanks; n += 1) if (nextLine().trim() !== "") return null;
  return at;
}

/**
 * How a block indents what it holds under a key, for the writer: the step of its mappings when
 * all of them share one (2 without any, or when they differ), and whether its lists stand that
 * step deeper than their key (`indentSeq`) or two less ("tags:" then "- a" for a step of 2), when
 * all of them do the latter.
 */
function blockStyle(doc: Document, yamlSource: string): { indent: number; indentSeq: boolean } {
  const columnOf = (index: number) => index - (yamlSource.lastIndexOf("\n", index - 1) + 1);
  const mapSteps = new Set<number>();
  const listSteps = new Set<number>();
  visit(doc, {
    Pair: (_key, pair) => {
      const { key, value } = pair;
      if (!isNode(key) || !key.range || !isCollection(value) || value.flow || !value.range || value.items.length === 0) return;
      (isMap(value) ? mapSteps : listSteps).add(columnOf(value.range[0]) - columnOf(key.range[0]));
    },
  });
  const [mapStep] = mapSteps;
  const indent = mapSteps.size === 1 && mapStep! >= 2 && mapStep! <= 8 ? mapStep! : 2;
  const [listStep] = listSteps;
  const indentSeq = !(listSteps.size === 1 && listStep === indent - 2);
  return { indent, indentSeq };
}

/** The least indentation of a text's later lines that are not blank; Infinity when all are. */
function laterLinesIndent(text: string): number {
  let least = Infinity;
  for (const line of text.split("\n").slice(1)) {
    if (line.trim() !== "") least = Math.min(least, line.length - line.trimStart().length);
  }
  return least;
}

const EDIT_OPTIONS: YamlOptions = {
  ...FRONTMATTER_YAML_OPTIONS,
  customTags: (tags) => [...tags, sourceTextTag],
};

/** A line that the fence scan reads as a fence. */
const FENCE_LINE = /^[ \t]*---[ \t]*\r?$/m;

/** Thrown inside this module only: an operation that cannot apply fails the whole call. */
class OpFailure extends Error {}

type YamlNode = Node | null;

const keyText = (key: unknown): string => {
  if (isScalar(key)) return key.value === null || key.value === undefined ? "" : String(key.value);
  if (isNode(key)) return String(key);
  return key === null || key === undefined ? "" : String(key);
};

const samePlain = (a: PlainValue, b: PlainValue) => JSON.stringify(a) === JSON.stringify(b);

class FrontmatterEditor {
  /** Containers whose entries were changed, with their ancestors: never written back as source text. */
  readonly touched = new Set<Node>();
  /** The container each walked container was found in. */
  private readonly parents = new Map<Node, Node>();
  /** A renamed key's new node, with the key it replaced in the source. */
  private readonly keySources = new Map<Node, Node>();

  /** How the block as read indents what it holds (see `blockStyle`), taken before any edit. */
  private readonly style: { indent: number; indentSeq: boolean };

  /**
   * The block read as "{}", as it is left once its last key is deleted: keys added to it are
   * written one per line, not into the braces, since it holds no style of its own to keep.
   */
  private readonly emptyFlowRoot: boolean;

  constructor(
    readonly doc: Document,
    yamlSource: string,
  ) {
    this.style = blockStyle(doc, yamlSource);
    this.emptyFlowRoot = isMap(doc.contents) && doc.contents.flow === true && doc.contents.items.length === 0;
  }

  get root(): YAMLMap {
    return this.doc.contents as YAMLMap;
  }

  plain(node: YamlNode | undefined): PlainValue {
    if (node === null || node === undefined) return null;
    return toPlainValue(node.toJS(this.doc));
  }

  create(value: PlainValue): Node {
    return this.doc.createNode(value === undefined ? null : value) as Node;
  }

  /** An alias in a place that gets edited becomes a copy of what it names, so the anchor stays intact. */
  private resolved(node: YamlNode | undefined): YamlNode | undefined {
    return isAlias(node) ? this.create(this.plain(node)) : node;
  }

  pairsOf(map: YAMLMap, key: string): Pair[] {
    return (map.items as Pair[]).filter((pair) => keyText(pair.key) === key);
  }

  getChild(container: Node, element: string | number): YamlNode | undefined {
    if (typeof element === "string") {
      const pairs = this.pairsOf(container as YAMLMap, element);
      // With duplicate keys the later one is the value that counts.
      return pairs.length > 0 ? ((pairs[pairs.length - 1]!.value ?? null) as YamlNode) : undefined;
    }
    const items = (container as YAMLSeq).items;
    return element < items.length ? ((items[element] ?? null) as YamlNode) : undefined;
  }

  /** Replaces every alias of the document by a copy of the value it names. */
  copyAliases(): void {
    visit(this.doc, {
      Alias: (_key, node, path) => {
        for (const ancestor of path) if (isCollection(ancestor)) this.touched.add(ancestor);
        return this.create(this.plain(node));
      },
    });
  }

  /** Marks a container as changed, together with every container around it. */
  touch(container: Node): void {
    for (let node: Node | undefined = container; node && !this.touched.has(node); node = this.parents.get(node)) {
      this.touched.add(node);
    }
  }

  setChild(container: Node, element: string | number, node: Node): void {
    this.touch(container);
    if (isCollection(node)) this.parents.set(node, container);
    if (typeof element === "string") {
      const map = container as YAMLMap;
      const pairs = this.pairsOf(map, element);
      if (pairs.length > 0) pairs[pairs.length - 1]!.value = node;
      else map.items.push(new Pair(this.create(element), node));
      return;
    }
    const seq = container as YAMLSeq;
    while (seq.items.length < element) seq.items.push(this.create(null));
    seq.items[element] = node;
  }

  private checkElement(container: Node, element: string | number): void {
    if (typeof element === "string") {
      if (!isMap(container)) throw new OpFailure("a key needs a mapping");
    } else if (!isSeq(container) || !Number.isInteger(element) || element < 0) {
      throw new OpFailure("an index needs a list");
    }
  }

  /** Walks to the parent of the path's leaf, creating missing containers when allowed. */
  walkToParent(path: FrontmatterPath, create: boolean): Node {
    if (path.length === 0) throw new OpFailure("empty path");
    let container: Node = this.root;
    for (let index = 0; index < path.length - 1; index += 1) {
      const element = path[index]!;
      this.checkElement(container, element);
      let child = this.getChild(container, element);
      if (isAlias(child)) {
        child = this.resolved(child)!;
        this.setChild(container, element, child);
      }
      if (child === undefined) {
        if (!create) throw new OpFailure("missing container");
        const leafParent = index === path.length - 2;
        child = !leafParent && typeof path[index + 1] === "number" ? new YAMLSeq(this.doc.schema) : new YAMLMap(this.doc.schema);
        this.setChild(container, element, child);
      }
      if (child === null || !isCollection(child)) throw new OpFailure("a path runs through a scalar");
      this.parents.set(child, container);
      container = child;
    }
    this.checkElement(container, path[path.length - 1]!);
    return container;
  }

  /** Walks to the container at `path` and makes it a mapping or a list, replacing a value of another kind. */
  containerAt(path: FrontmatterPath, want: "map" | "seq"): Node {
    if (path.length === 0) {
      if (want === "seq") throw new OpFailure("the root is never a list");
      return this.root;
    }
    const parent = this.walkToParent(path, true);
    const leaf = path[path.length - 1]!;
    const current = this.getChild(parent, leaf);
    const fits = want === "map" ? isMap(current) : isSeq(current);
    if (fits) {
      this.parents.set(current as Node, parent);
      return current as Node;
    }
    const fresh = want === "map" ? new YAMLMap(this.doc.schema) : new YAMLSeq(this.doc.schema);
    this.setChild(parent, leaf, fresh);
    return fresh;
  }

  set(path: FrontmatterPath, value: PlainValue): void {
    const parent = this.walkToParent(path, true);
    const leaf = path[path.length - 1]!;
    const current = this.getChild(parent, leaf);
    // Storing the value a key already holds keeps the node, and so its text.
    if (current !== undefined && samePlain(this.plain(current), value)) return;
    this.setChild(parent, leaf, this.replacing(current, value));
  }

  /** A node for `value` in place of `current`: a new text keeps the comment on the old one's line. */
  private replacing(current: YamlNode | undefined, value: PlainValue): Node {
    const node = this.create(value);
    if (isScalar(current) && isScalar(node) && current.comment) node.comment = current.comment;
    return node;
  }

  delete(path: FrontmatterPath): void {
    const parent = this.walkToParent(path, false);
    const leaf = path[path.length - 1]!;
    if (typeof leaf === "string") {
      const map = parent as YAMLMap;
      const kept = (map.items as Pair[]).filter((pair) => keyText(pair.key) !== leaf);
      if (kept.length === map.items.length) return;
      map.items = kept;
    } else {
      const seq = parent as YAMLSeq;
      if (leaf >= seq.items.length) return;
      seq.items.splice(leaf, 1);
    }
    this.touch(parent);
  }

  addObjectKey(path: FrontmatterPath, key: string, value: PlainValue): void {
    const map = this.containerAt(path, "map");
    const current = this.getChild(map, key);
    if (current !== undefined && samePlain(this.plain(current), value)) return;
    this.setChild(map, key, this.replacing(current, value));
  }

  addListItem(path: FrontmatterPath, value: PlainValue, index?: number): void {
    const seq = this.containerAt(path, "seq") as YAMLSeq;
    const node = this.create(value);
    const at = typeof index === "number" && Number.isInteger(index) && index >= 0 && index < seq.items.length ? index : seq.items.length;
    seq.items.splice(at, 0, node);
    this.touch(seq);
  }

  renameKey(path: FrontmatterPath, key: string): void {
    const oldKey = path[path.length - 1];
    if (path.length === 0 || typeof oldKey !== "string") return;
    const map = this.containerAt(path.slice(0, -1), "map") as YAMLMap;
    const pairs = this.pairsOf(map, oldKey);
    if (pairs.length === 0) return;
    // With duplicate keys the later one is the property shown, and the one renamed; the earlier
    // lines stay as they are.
    const renamed = pairs[pairs.length - 1]!;
    const value = (renamed.value ?? null) as Node;
    map.items = (map.items as Pair[]).filter((pair) => pair !== renamed);
    const fresh = this.pairsOf(map, key).length === 0;
    this.setChild(map, key, value);
    if (isCollection(value)) this.parents.set(value, map);
    // A new key stands where the old one stood: its value can keep its lines.
    if (fresh && isNode(renamed.key)) this.keySources.set(map.items[map.items.length - 1]!.key as Node, renamed.key);
  }

  reorderRootKeys(keys: string[]): void {
    if (!Array.isArray(keys) || keys.length === 0) return;
    const items = this.root.items as Pair[];
    const first: Pair[] = [];
    const seen = new Set<string>();
    for (const key of keys) {
      if (seen.has(key)) continue;
      seen.add(key);
      first.push(...items.filter((pair) => keyText(pair.key) === key));
    }
    this.root.items = [...first, ...items.filter((pair) => !first.includes(pair))];
    this.touch(this.root);
  }

  apply(op: FrontmatterOp): void {
    switch (op.type) {
      case "set":
        return this.set(op.path, op.value);
      case "delete":
        return this.delete(op.path);
      case "addObjectKey":
        return this.addObjectKey(op.path, op.key, op.value);
      case "addListItem":
        return this.addListItem(op.path, op.value, op.index);
      case "renameKey":
        return this.renameKey(op.path, op.key);
      case "reorderRootKeys":
        return this.reorderRootKeys(op.keys);
      default:
        // Unknown operation types are ignored.
        return;
    }
  }

  /**
   * Puts the source text back in place of every untouched scalar and flow collection (nodes read
   * from the block that carry no explicit tag; see `sourceTextNode` for those spanning lines) and,
   * with `keepStyle`, of untouched block lists and mappings (see `sourceBlockCollection`), then
   * writes the document, with `keepStyle` in the block's own indentation (see `blockStyle`).
   */
  serialize(yamlSource: string, { keepStyle = true } = {}): string {
    const { indent, indentSeq } = keepStyle ? this.style : { indent: 2, indentSeq: true };
    if (this.emptyFlowRoot && this.root.items.length > 0) this.root.flow = false;
    // `column` is where the writer puts a mapping's keys or a list's dashes: `indent` deeper for
    // the value of a key (a list's dashes two less without `indentSeq`), and a list item's own
    // content two after its dash.
    const restore = (node: unknown, topLevelValue = false, column = 0): unknown => {
      if (!isNode(node)) return node;
      if (isScalar(node) || (isCollection(node) && node.flow)) {
        const asSource = this.sourceTextNode(node, yamlSource, topLevelValue);
        if (asSource) return asSource;
      }
      if (isMap(node)) {
        const topLevel = node === this.doc.contents;
        for (const pair of node.items as Pair[]) {
          const asSource = keepStyle ? this.sourceBlockCollection(pair, yamlSource, column) : null;
          const { key, value } = pair;
          pair.key = restore(key);
          const valueColumn = isSeq(value) && !value.flow && !indentSeq ? column + indent - 2 : column + indent;
          pair.value = asSource ?? withSpacing(restore(value, topLevel, valueColumn), this.keySources.get(key as Node) ?? key, value, yamlSource);
        }
      } else if (isSeq(node)) {
        node.items = node.items.map((item) => restore(item, false, column + 2));
      }
      return node;
    };
    this.doc.contents = restore(this.doc.contents) as YAMLMap;
    const text = withoutWriterSpace(this.doc.toString({ indent, indentSeq }));
    if (!FENCE_LINE.test(text)) return text;
    // A line of a written text (a block text's line, a folded line) would read as the closing
    // fence and cut the block there: such texts are written in double quotes, on one line.
    visit(this.doc, {
      Scalar: (_key, node) => {
        if (typeof node.value === "string" && node.value.includes("---")) node.type = Scalar.QUOTE_DOUBLE;
      },
    });
    return withoutWriterSpace(this.doc.toString({ lineWidth: 0, indent, indentSeq }));
  }

  /**
   * An untouched list or mapping in block style under a key the writer puts in the column it had
   * (`column`) as its source text: all its lines as written, from the key's ":" on (a comment there
   * included) to its last item and the comment lines after it. Left to the writer when anything in
   * it is anchored or an alias (the writer must see anchors before their aliases).
   */
  private sourceBlockCollection(pair: Pair, yamlSource: string, column: number): Scalar | null {
    const key = this.keySources.get(pair.key as Node) ?? pair.key;
    const node = pair.value;
    if (!isNode(key) || !key.range || !isCollection(node) || node.flow || !node.range) return null;
    if (key.range[0] - (yamlSource.lastIndexOf("\n", key.range[0] - 1) + 1) !== column) return null;
    if (this.touched.has(node) || node.tag || node.anchor) return null;
    const end = trailingCommentEnd(yamlSource, node.range[1], node.comment, column);
    if (end === null) return null;
    let anchored = false;
    visit(node, {
      Node: (_key, inner) => {
        if (isAlias(inner) || (inner as Node).anchor) {
          anchored = true;
          return visit.BREAK;
        }
        return undefined;
      },
    });
    if (anchored) return null;
    const colon = yamlSource.indexOf(":", key.range[1]);
    if (colon < 0 || colon > node.range[0] || !/^[ \t]*$/.test(yamlSource.slice(key.range[1], colon))) return null;
    // Only blank and comment lines lie between the ":" and the value that was written under it.
    if (!yamlSource.slice(colon + 1, node.range[0]).split("\n").every((line) => /^[ \t]*(#.*)?\r?$/.test(line))) return null;
    let text = yamlSource.slice(colon + 1, end).replace(/\r?\n$/, "");
    // The writer puts one space after the ":" unless the value starts on a line of its own.
    if (/^\r?\n/.test(text)) text = text.replace(/^\r?\n/, "\n");
    else if (text.startsWith(" ")) text = text.slice(1);
    else return null;
    return new Scalar(new SourceText(text));
  }

  /**
   * The node as its source text, when it can be written back so. The lines of a text or flow list
   * spanning lines keep their indentation: right under a top-level key, since the top level is
   * never re-indented; deeper down (texts only) as long as the writer puts the key no deeper than
   * the source did (see `SourceText`).
   */
  private sourceTextNode(node: Node, yamlSource: string, topLevelValue: boolean): Scalar | null {
    if (this.touched.has(node) || node.tag || !node.range || node.srcToken === undefined) return null;
    const [start, end] = node.range;
    let text = yamlSource.slice(start, end);
    const block = isScalar(node) && (node.type === Scalar.BLOCK_FOLDED || node.type === Scalar.BLOCK_LITERAL);
    let source: SourceText;
    let commentInText = false;
    if (block && text.endsWith("\n")) {
      // The line break that ends the block belongs between this key and the next.
      text = text.slice(0, text.endsWith("\r\n") ? -2 : -1);
      if (topLevelValue) source = new SourceText(text);
      // An explicit indentation counts from the key's own, which the writer may change.
      else if (EXPLICIT_INDENT.test(text)) return null;
      else source = new SourceText(text, { node: node as Scalar, indent: laterLinesIndent(text) });
    } else if (/[\r\n]/.test(text)) {
      if (topLevelValue) source = new SourceText(text);
      else if (isScalar(node)) source = new SourceText(text, { node, indent: laterLinesIndent(text) });
      else return null;
    } else {
      // A comment after the value on its line keeps its spacing as part of the source text.
      const lineEnd = yamlSource.slice(end).search(/\r?\n|$/) + end;
      const rest = yamlSource.slice(end, lineEnd).trimEnd();
      const trailing = node.comment !== undefined && node.comment !== null && /^[ \t]+#/.test(rest) && rest.slice(rest.indexOf("#") + 1) === node.comment;
      source = new SourceText(trailing ? text + rest : text);
      if (trailing) commentInText = true;
    }
    if (text.length === 0) return null;
    const scalar = new Scalar(source);
    scalar.anchor = node.anchor;
    // A block's header comment, and a line comment taken in above, are part of the source text.
    if (!block && !commentInText) scalar.comment = node.comment;
    scalar.commentBefore = node.commentBefore;
    scalar.spaceBefore = node.spaceBefore;
    return scalar;
  }
}

/** The working document: the block as parsed when it holds a mapping, else an empty mapping. */
function editableDocument(yamlText: string | null): { doc: Document; source: string } {
  if (yamlText !== null) {
    const doc = parseDocument(yamlText, EDIT_OPTIONS);
    if (doc.errors.length === 0 && isMap(doc.contents)) return { doc, source: yamlText };
  }
  const doc = new Document({}, EDIT_OPTIONS);
  return { doc, source: "" };
}

/** Above this many pairs of lines compared, `keepBlankLines` leaves the written text as it is. */
const BLANK_LINES_COMPARE_LIMIT = 1_000_000;

/** A line without the blanks at its end (and the carriage return of a CRLF line ending). */
function lineContent(line: string): string {
  let end = line.length;
  while (end > 0 && (line[end - 1] === " " || line[end - 1] === "\t" || line[end - 1] === "\r")) end -= 1;
  return line.slice(0, end);
}

/**
 * The written YAML with the blank lines and line-end blanks of the block as read (`source`) put
 * back: the writer drops blanks at line ends and the blank lines at the block's ends, and writes
 * one blank line for a run of them. Lines are paired by their content (an LCS of the lines that
 * are not blank); a paired line is written as it was read, a run of blank lines between two pairs
 * is written as read when nothing else lies between them, and around lines the edit changed the
 * runs of blank lines before and after them are those read. Blocks of more lines than the limit
 * allows to compare are left as written.
 */
export function keepBlankLines(source: string, written: string): string {
  if (source === "") return written;
  // Written with the block's line ending afterwards, as the written lines are.
  const before = source.replace(/\r?\n$/, "").split("\n").map((line) => line.replace(/\r$/, ""));
  const after = written.split("\n");
  const contentBefore = before.map(lineContent);
  const contentAfter = after.map(lineContent);
  const solid = (contents: string[]) => contents.flatMap((content, index) => (content === "" ? [] : [index]));
  const a = solid(contentBefore);
  const b = solid(contentAfter);
  const alike = (i: number, j: number) => contentBefore[a[i]!] === contentAfter[b[j]!];
  // The lines alike at both ends are paired without comparing every pair.
  let head = 0;
  while (head < a.length && head < b.length && alike(head, head)) head += 1;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && alike(a.length - 1 - tail, b.length - 1 - tail)) tail += 1;
  const rows = a.length - head - tail;
  const cols = b.length - head - tail;
  if (rows * cols > BLANK_LINES_COMPARE_LIMIT) return written;
  // lengths[i][j]: the longest common run of a[head + i..] and b[head + j..] in the middle part.
  const lengths = new Uint32Array((rows + 1) * (cols + 1));
  const at = (i: number, j: number) => i * (cols + 1) + j;
  for (let i = rows - 1; i >= 0; i -= 1) {
    for (let j = cols - 1; j >= 0; j -= 1) {
      lengths[at(i, j)] = alike(head + i, head + j) ? lengths[at(i + 1, j + 1)]! + 1 : Math.max(lengths[at(i + 1, j)]!, lengths[at(i, j + 1)]!);
    }
  }
  const pairs: Array<[number, number]> = [];
  for (let k = 0; k < head; k += 1) pairs.push([a[k]!, b[k]!]);
  for (let i = 0, j = 0; i < rows && j < cols; ) {
    if (alike(head + i, head + j)) {
      pairs.push([a[head + i]!, b[head + j]!]);
      i += 1;
      j += 1;
    } else if (lengths[at(i + 1, j)]! >= lengths[at(i, j + 1)]!) i += 1;
    else j += 1;
  }
  for (let k = tail; k > 0; k -= 1) pairs.push([a[a.length - k]!, b[b.length - k]!]);
  pairs.push([before.length, after.length]);

  const out: string[] = [];
  let previousBefore = -1;
  let previousAfter = -1;
  for (const [i, j] of pairs) {
    const gapBefore = before.slice(previousBefore + 1, i);
    const gapAfter = after.slice(previousAfter + 1, j);
    const blank = (line: string) => lineContent(line) === "";
    const first = gapAfter.findIndex((line) => !blank(line));
    if (first < 0 && gapBefore.every(blank)) out.push(...gapBefore);
    else {
      // Lines the edit changed, between the runs of blank lines the block had around them (lines
      // added where there were none go before the blank lines; lines taken away leave the run that
      // stood before them).
      const firstBefore = gapBefore.findIndex((line) => !blank(line));
      const lastBefore = findLastIndex(gapBefore, (line) => !blank(line));
      const leading = firstBefore < 0 ? [] : gapBefore.slice(0, firstBefore);
      const trailing = firstBefore < 0 ? gapBefore : gapBefore.slice(lastBefore + 1);
      out.push(...leading);
      if (first >= 0) out.push(...gapAfter.slice(first, findLastIndex(gapAfter, (line) => !blank(line)) + 1), ...trailing);
    }
    if (i < before.length) out.push(before[i]!);
    previousBefore = i;
    previousAfter = j;
  }
  return out.join("\n");
}

function findLastIndex<T>(items: readonly T[], test: (item: T) => boolean): number {
  for (let index = items.length - 1; index >= 0; index -= 1) if (test(items[index]!)) return index;
  return -1;
}

const orderedPlain = (doc: Document) => JSON.stringify(toPlainValue(doc.toJS()));

/** Whether written YAML reads without errors as the plain values `expected` (an `orderedPlain`). */
function readsAs(yaml: string, expected: string): boolean {
  const doc = parseDocument(yaml, FRONTMATTER_YAML_OPTIONS);
  return doc.errors.length === 0 && orderedPlain(doc) === expected;
}

/**
 * Applies the operations in order and answers the new text, or the text as given when an
 * operation fails, the block cannot be read, or nothing changed.
 */
export function applyFrontmatterOps(text: string, ops: FrontmatterOp[]): string {
  if (!Array.isArray(ops) || ops.length === 0) return text;
  const scan = scanFrontmatterFences(text);
  const parse = parseFrontmatter(text);
  if ((scan.hasOpeningFence && !scan.hasClosingFence) || parse.parseError !== null) return text;

  const attempt = (copyAliases: boolean, keepStyle = true): string => {
    const { doc, source } = editableDocument(parse.exists && parse.parsed !== null ? parse.yaml : null);
    const editor = new FrontmatterEditor(doc, source);
    const before = orderedPlain(doc);
    if (copyAliases) editor.copyAliases();
    for (const op of ops) {
      if (op && typeof op === "object") editor.apply(op);
    }
    const edited = orderedPlain(doc);
    if (edited === before) return text;

    const lineEnding = scan.lineEnding;
    // Only YAML's own blanks: a text may end in a no-break or ideographic space, which the
    // writer leaves unquoted.
    let yaml = editor.serialize(source, { keepStyle }).replace(/[ \t\r\n]+$/, "");
    // What is kept as written, and the block's own indentation, must read back as the edit left
    // them; else the writer writes all lists and mappings in its own form.
    if (keepStyle && !readsAs(yaml, edited)) return attempt(copyAliases, false);
    // Blank lines and blanks at line ends that the writer does not keep, as the block had them
    // around what the edit left alone.
    const spaced = keepBlankLines(source, yaml);
    if (spaced !== yaml && readsAs(spaced, edited)) yaml = spaced;
    if (lineEnding === "\r\n") yaml = yaml.replace(/\r?\n/g, "\r\n");
    if (!parse.exists) return `${scan.bomPrefix}---${lineEnding}${yaml}${lineEnding}---${lineEnding}${text.slice(scan.bomPrefix.length)}`;
    // The fence lines are kept as written ("---" with blanks around it); a closing fence that
    // ends the text gets its line break, so that a body can follow.
    const opening = text.slice(scan.bomPrefix.length, scan.yamlStart ?? 0);
    let closing = text.slice(scan.yamlEnd ?? 0, scan.bodyStart);
    if (scan.bodyStart === scan.frontmatterEnd) closing += lineEnding;
    return `${scan.bomPrefix}${opening}${yaml}${lineEnding}${closing}${parse.body}`;
  };

  try {
    return attempt(false);
  } catch (error) {
    if (error instanceof OpFailure) return text;
    // An edit that replaced, removed or moved an anchored value leaves its aliases naming nothing:
    // once more with every alias as a copy of its value, so the other keys keep what they show.
    try {
      return attempt(true);
    } catch (again) {
      if (!(again instanceof OpFailure)) console.warn("orvex: frontmatter edit failed", again);
      return text;
    }
  }
}

/** The text's frontmatter block, fences and byte-order mark included; the mark alone without one. */
function blockOf(text: string): string {
  return text.slice(0, parseFrontmatter(text).bodyStart);
}

/** The root keys an edit names, or null when it may touch any (a reordering, an edit of the root). */
function rootKeysOf(ops: FrontmatterOp[]): string[] | null {
  const keys: string[] = [];
  for (const op of ops) {
    if (op.type === "reorderRootKeys" || !Array.isArray(op.path)) return null;
    const first = op.path[0] ?? (op.type === "addObjectKey" ? op.key : undefined);
    if (typeof first !== "string") return null;
    keys.push(first);
    if (op.type === "renameKey") keys.push(op.key);
  }
  return keys;
}

/**
 * Takes back an edit that turned `before` into `after`: `current` with its frontmatter block put
 * back exactly as `before` had it (no block when it had none), and its own body. Null when the
 * block has changed since in more than the values of the keys the edit named; then only another
 * edit can take it back.
 */
export function revertFrontmatterEdit(current: string, edit: { before: string; after: string; ops: FrontmatterOp[] }): string | null {
  const keys = rootKeysOf(edit.ops);
  if (keys === null) {
    if (blockOf(current) !== blockOf(edit.after)) return null;
  } else {
    const without = (text: string) => blockOf(applyFrontmatterOps(text, keys.map((key): FrontmatterOp => ({ type: "delete", path: [key] }))));
    if (without(current) !== without(edit.after)) return null;
  }
  const before = parseFrontmatter(edit.before);
  let block = edit.before.slice(0, before.bodyStart);
  const body = current.slice(parseFrontmatter(current).bodyStart);
  // A closing fence that ended the text needs its line break before a body.
  if (body !== "" && before.hasClosingFence && !block.endsWith("\n")) block += before.lineEnding;
  return block + body;
}
