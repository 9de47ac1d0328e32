// An in-memory stand-in for the host's document commands, for tests. Writes follow the host's
// modified-time check; any call can be held back to test what happens while it is in flight.

import { createStore } from "jotai";
import { DEFAULT_APP_SETTINGS, type AppSettings } from "../../lib/appSettings";
import type { FileSnapshot, FileStart, WriteMarkdownArgs } from "../../shell/hostTypes";
import { DocumentController, type DiscardChoice, type DiscardRequest, type DocumentHost, utf8ByteLength } from "../documentController";

export interface FakeFile {
  text: string;
  modified: number;
  readOnly?: boolean;
}

type Gate = { promise: Promise<void>; release: () => void };

export class FakeDocumentHost implements DocumentHost {
  readonly files = new Map<string, FakeFile>();
  /** Folders that exist (each file's folder is added when it is put). */
  readonly folders = new Set<string>();
  readonly writes: WriteMarkdownArgs[] = [];
  readonly opened: string[] = [];
  readonly recorded: string[] = [];
  /** The paths read whole, in order. */
  readonly wholeReads: string[] = [];
  dialogPaths: string[] = [];
  newFilePath: string | null = null;
  private clock = 1000;
  private readonly gates = new Map<string, Gate[]>();

  put(path: string, text: string, options: { readOnly?: boolean } = {}): FakeFile {
    const file = { text, modified: (this.clock += 1000), readOnly: options.readOnly };
    this.files.set(path, file);
    this.folders.add(path.slice(0, path.lastIndexOf("/")));
    return file;
  }

  /** Rewrites a file and leaves its modified time as it was, as a coarse clock or `touch -r` can. */
  putKeepingTime(path: string, text: string): void {
    const file = this.files.get(path);
    if (!file) throw new Error(`no file ${path}`);
    file.text = text;
  }

  /** Removes a folder and everything in it, as another program renaming it would. */
  removeFolder(folder: string): void {
    for (const path of [...this.files.keys()]) if (path.startsWith(`${folder}/`)) this.files.delete(path);
    this.folders.delete(folder);
  }

  /** Holds back the next call of `name`; the returned function lets it go on. */
  hold(name: "read" | "write"): () => void {
    let release = () => {};
    const promise = new Promise<void>((resolve) => (release = resolve));
    const gate = { promise, release };
    this.gates.set(name, [...(this.gates.get(name) ?? []), gate]);
    return () => gate.release();
  }

  private async pass(name: "read" | "write"): Promise<void> {
    const gate = this.gates.get(name)?.shift();
    if (gate) await gate.promise;
  }

  /** Reads the file when called; a held call answers later with what it read then. */
  async readMarkdownFile(path: string): Promise<FileSnapshot> {
    const file = this.files.get(path);
    const snapshot = file ? { path, text: file.text, modified: file.modified, readOnly: Boolean(file.readOnly) } : null;
    this.wholeReads.push(path);
    await this.pass("read");
    if (!snapshot) throw "path is not a file";
    return snapshot;
  }

  /** A file's start (one byte is all the tests ask for), or no text while it keeps `knownModified`. */
  async readMarkdownFileStart(path: string, maxBytes: number, knownModified: number | null): Promise<FileStart> {
    const file = this.files.get(path);
    const start = file
      ? {
          path,
          text: file.modified === knownModified ? null : file.text.slice(0, maxBytes),
          modified: file.modified,
          size: utf8ByteLength(file.text),
          complete: utf8ByteLength(file.text) <= maxBytes,
        }
      : null;
    await this.pass("read");
    if (!start) throw "path is not a file";
    return start;
  }

  async writeMarkdownFile(args: WriteMarkdownArgs) {
    this.writes.push({ ...args });
    await this.pass("write");
    const file = this.files.get(args.path);
    if (!file) throw "path is not a file";
    if (file.readOnly) throw "failed to write file: Permission denied";
    const unchanged = args.expectedModified === null || args.expectedModified === file.modified;
    if (!args.overwrite && !unchanged) {
      if (file.text === args.text) return { path: args.path, modified: file.modified };
      throw "file changed on disk";
    }
    file.text = args.text;
    file.modified = this.clock += 1000;
    return { path: args.path, modified: file.modified };
  }

  async createMarkdownFile(path: string, text: string) {
    if (this.files.has(path)) throw "file already exists";
    this.put(path, text);
    return { path };
  }

  async listFolderEntries(folderPath: string) {
    if (!this.folders.has(folderPath)) throw "directory not found";
    return { entries: [] };
  }

  async appOpenPath(filePath: string) {
    this.opened.push(filePath);
    return { ok: true };
  }

  async appRevealInFinder() {
    throw "failed to reveal";
  }

  /** The folder each Open dialog was asked to start in. */
  readonly dialogFolders: Array<string | null | undefined> = [];

  async openMarkdownDialog(defaultFolder?: string | null) {
    this.dialogFolders.push(defaultFolder);
    return { paths: this.dialogPaths };
  }

  async newMarkdownFileDialog() {
    return { path: this.newFilePath };
  }

  async newCanvasFileDialog() {
    return { path: this.newFilePath };
  }

  async quickOpenRecordOpen(path: string) {
    this.recorded.push(path);
    return null;
  }
}

export interface ControllerFixture {
  controller: DocumentController;
  host: FakeDocumentHost;
  store: ReturnType<typeof createStore>;
  settings: AppSettings;
  settingsWrites: Array<Partial<AppSettings>>;
  questions: DiscardRequest[];
  /** The answer the next question gets. */
  answer: DiscardChoice;
}

export function createControllerFixture(label = "main"): ControllerFixture {
  const store = createStore();
  const host = new FakeDocumentHost();
  const fixture = {
    host,
    store,
    settings: { ...DEFAULT_APP_SETTINGS } as AppSettings,
    settingsWrites: [] as Array<Partial<AppSettings>>,
    questions: [] as DiscardRequest[],
    answer: "cancel" as DiscardChoice,
  } as ControllerFixture;
  fixture.controller = new DocumentController({
    store,
    host,
    windowLabel: () => label,
    getSettings: () => fixture.settings,
    updateSettings: async (partial) => {
      fixture.settingsWrites.push(partial);
      fixture.settings = { ...fixture.settings, ...partial };
    },
    loadEditorWorkspace: async () => undefined,
    askBeforeDiscard: async (request) => {
      fixture.questions.push(request);
      return fixture.answer;
    },
  });
  return fixture;
}

/** Lets every queued promise callback and zero-delay timer run. */
export async function settle(rounds = 10): Promise<void> {
  for (let index = 0; index < rounds; index += 1) {
    await new Promise<void>((resolve) => setTimeout(resolve, 0));
  }
}
