// Placeholder chunk for the static preview namespace (its member is the markdown-to-HTML
// renderer, which replaces this module). The page entry's loaders already fetch it ahead of time.

export {};
