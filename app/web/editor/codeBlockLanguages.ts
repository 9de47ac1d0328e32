// The 30 languages of fenced code blocks, matched against the fence's info string by name, alias,
// extension or file name. All load with the editor module, so their loaders resolve at once.

import { cpp } from "@codemirror/lang-cpp";
import { css } from "@codemirror/lang-css";
import { go } from "@codemirror/lang-go";
import { html } from "@codemirror/lang-html";
import { java } from "@codemirror/lang-java";
import { javascript } from "@codemirror/lang-javascript";
import { json } from "@codemirror/lang-json";
import { markdown } from "@codemirror/lang-markdown";
import { php } from "@codemirror/lang-php";
import { python } from "@codemirror/lang-python";
import { rust } from "@codemirror/lang-rust";
import { sass } from "@codemirror/lang-sass";
import { SQLite, StandardSQL, sql } from "@codemirror/lang-sql";
import { wast } from "@codemirror/lang-wast";
import { xml } from "@codemirror/lang-xml";
import { yaml } from "@codemirror/lang-yaml";
import { LanguageDescription, LanguageSupport, StreamLanguage, type StreamParser } from "@codemirror/language";
import { csharp, kotlin, scala } from "@codemirror/legacy-modes/mode/clike";
import { diff } from "@codemirror/legacy-modes/mode/diff";
import { dockerFile } from "@codemirror/legacy-modes/mode/dockerfile";
import { ruby } from "@codemirror/legacy-modes/mode/ruby";
import { shell } from "@codemirror/legacy-modes/mode/shell";
import { swift } from "@codemirror/legacy-modes/mode/swift";

const legacy = (parser: StreamParser<unknown>) => new LanguageSupport(StreamLanguage.define(parser));

interface Entry {
  name: string;
  alias?: string[];
  extensions?: string[];
  filename?: RegExp;
  support: () => LanguageSupport;
}

const ENTRIES: Entry[] = [
  { name: "C", extensions: ["c", "h", "ino"], support: cpp },
  { name: "C++", alias: ["cpp"], extensions: ["cpp", "c++", "cc", "cxx", "hpp", "h++", "hh", "hxx"], support: cpp },
  { name: "C#", alias: ["csharp", "cs"], extensions: ["cs"], support: () => legacy(csharp) },
  { name: "CSS", extensions: ["css"], support: css },
  { name: "Diff", extensions: ["diff", "patch"], support: () => legacy(diff) },
  { name: "Dockerfile", filename: /^Dockerfile$/, support: () => legacy(dockerFile) },
  { name: "Go", extensions: ["go"], support: go },
  { name: "HTML", alias: ["xhtml"], extensions: ["html", "htm", "handlebars", "hbs"], support: html },
  { name: "Java", extensions: ["java"], support: java },
  { name: "JavaScript", alias: ["ecmascript", "js", "node"], extensions: ["js", "mjs", "cjs"], support: javascript },
  { name: "JSON", alias: ["json5"], extensions: ["json", "map"], support: json },
  { name: "JSX", extensions: ["jsx"], support: () => javascript({ jsx: true }) },
  { name: "Kotlin", extensions: ["kt", "kts"], support: () => legacy(kotlin) },
  { name: "Markdown", extensions: ["md", "markdown", "mkd"], support: () => markdown() },
  { name: "PHP", extensions: ["php", "php3", "php4", "php5", "php7", "phtml"], support: php },
  { name: "Python", extensions: ["BUILD", "bzl", "py", "pyw"], filename: /^(BUCK|BUILD)$/, support: python },
  { name: "Ruby", alias: ["jruby", "macruby", "rake", "rb", "rbx"], extensions: ["rb"], filename: /^(Gemfile|Rakefile)$/, support: () => legacy(ruby) },
  { name: "Rust", extensions: ["rs"], support: rust },
  { name: "SCSS", extensions: ["scss"], support: sass },
  { name: "Sass", extensions: ["sass"], support: () => sass({ indented: true }) },
  { name: "Scala", extensions: ["scala"], support: () => legacy(scala) },
  { name: "Shell", alias: ["bash", "sh", "zsh"], extensions: ["sh", "ksh", "bash"], filename: /^PKGBUILD$/, support: () => legacy(shell) },
  { name: "SQL", extensions: ["sql"], support: () => sql({ dialect: StandardSQL }) },
  { name: "SQLite", support: () => sql({ dialect: SQLite }) },
  { name: "TSX", extensions: ["tsx"], support: () => javascript({ jsx: true, typescript: true }) },
  { name: "TypeScript", alias: ["ts"], extensions: ["ts", "mts", "cts"], support: () => javascript({ typescript: true }) },
  { name: "Swift", extensions: ["swift"], support: () => legacy(swift) },
  { name: "WebAssembly", extensions: ["wat", "wast"], support: wast },
  { name: "XML", alias: ["rss", "wsdl", "xsd"], extensions: ["xml", "xsl", "xsd", "svg"], support: xml },
  { name: "YAML", alias: ["yml"], extensions: ["yaml", "yml"], support: yaml },
];

export const codeBlockLanguages: LanguageDescription[] = ENTRIES.map(({ support, ...spec }) =>
  LanguageDescription.of({ ...spec, support: support() }),
);
