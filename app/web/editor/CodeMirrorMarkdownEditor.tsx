// Placeholder chunk for the markdown editor component, which replaces this module. The page
// entry's loaders already fetch it ahead of time.

export default function CodeMirrorMarkdownEditor() {
  return null;
}
