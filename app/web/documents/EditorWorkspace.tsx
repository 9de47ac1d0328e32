// Placeholder chunk for the editor workspace, which replaces this module. The page entry's
// loaders already fetch it ahead of time.

export default function EditorWorkspace() {
  return null;
}
