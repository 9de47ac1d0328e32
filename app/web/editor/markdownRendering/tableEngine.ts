// The pipe-table engine: reading, editing, formatting, checking and sizing tables in markdown.
export * from "./tableRead";
export * from "./tableEdit";
export * from "./tableCheck";
