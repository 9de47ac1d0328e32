// Mounts a drawing preview into an editor widget's element; answers the unmount function.

import { createRoot } from "react-dom/client";
import { ExcalidrawPreview, type ExcalidrawPreviewProps } from "./ExcalidrawPreview";

export function mountExcalidrawPreview(element: HTMLElement, props: ExcalidrawPreviewProps): () => void {
  const root = createRoot(element);
  root.render(<ExcalidrawPreview {...props} />);
  return () => root.unmount();
}
