// The Notes folder tree with a checkbox per folder; the roots and their children start open.

import { ChevronDown, ChevronRight } from "lucide-react";
import { useState } from "react";
import type { BridgeFolderNode } from "../shell/hostTypes";

export interface BridgeFolderTreeProps {
  nodes: BridgeFolderNode[];
  selectedIds: ReadonlySet<string>;
  onToggle: (id: string, checked: boolean) => void;
}

export function BridgeFolderTree({ nodes, selectedIds, onToggle }: BridgeFolderTreeProps) {
  if (nodes.length === 0) {
    const count = selectedIds.size;
    if (count > 0) {
      return (
        <p className="bridge-empty-state">
          {count}
          {count === 1 ? " folder" : " folders"} selected. Refresh folders to show the tree and verify names.
        </p>
      );
    }
    return <p className="bridge-empty-state">No folders loaded yet. Grant Full Disk Access, then refresh folders.</p>;
  }
  return (
    <ul className="bridge-folder-tree">
      {nodes.map((node) => (
        <BridgeFolderTreeItem key={node.id} node={node} selectedIds={selectedIds} onToggle={onToggle} depth={0} />
      ))}
    </ul>
  );
}

export function BridgeFolderTreeItem({
  node,
  selectedIds,
  onToggle,
  depth,
}: {
  node: BridgeFolderNode;
  selectedIds: ReadonlySet<string>;
  onToggle: (id: string, checked: boolean) => void;
  depth: number;
}) {
  const [expanded, setExpanded] = useState(depth < 2);
  const hasChildren = (node.children ?? []).length > 0;
  return (
    <li className="bridge-folder-tree-item">
      <div className="bridge-folder-tree-row">
        {hasChildren ? (
          <button
            type="button"
            className="bridge-folder-tree-toggle"
            aria-label={`${expanded ? "Collapse " : "Expand "}${node.name}`}
            onClick={() => setExpanded((open) => !open)}
          >
            {expanded ? (
              <ChevronDown className="size-3.5" aria-hidden="true" />
            ) : (
              <ChevronRight className="size-3.5" aria-hidden="true" />
            )}
          </button>
        ) : (
          <span className="bridge-folder-tree-toggle-spacer" />
        )}
        <label className="bridge-folder-tree-label">
          <input
            type="checkbox"
            checked={selectedIds.has(node.id)}
            onChange={(event) => onToggle(node.id, event.currentTarget.checked)}
          />
          {node.name}
        </label>
      </div>
      {hasChildren && expanded ? (
        <ul className="bridge-folder-tree bridge-folder-tree-nested">
          {node.children.map((child) => (
            <BridgeFolderTreeItem
              key={child.id}
              node={child}
              selectedIds={selectedIds}
              onToggle={onToggle}
              depth={depth + 1}
            />
          ))}
        </ul>
      ) : null}
    </li>
  );
}
