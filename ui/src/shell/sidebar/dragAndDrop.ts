import { useCallback, useState } from "react";

// Drag data of a page row: {"type":"page","id":…} under this type, plus the id as plain text.
export const PAGE_DRAG_TYPE = "application/x-tessaron-page";
// The same for a group row.
export const GROUP_DRAG_TYPE = "application/x-tessaron-group";

export type DragKind = "page" | "group";
export interface Dragged {
  type: DragKind;
  id: string;
}

export function startDrag(e: React.DragEvent, dragged: Dragged): void {
  e.dataTransfer.setData(dragged.type === "page" ? PAGE_DRAG_TYPE : GROUP_DRAG_TYPE, JSON.stringify(dragged));
  e.dataTransfer.setData("text/plain", dragged.id);
  e.dataTransfer.effectAllowed = "move";
}

// What is being dragged, from the types alone (the data itself is readable only on drop).
function kindOf(e: React.DragEvent): DragKind | null {
  const types = Array.from(e.dataTransfer.types);
  if (types.includes(PAGE_DRAG_TYPE)) return "page";
  if (types.includes(GROUP_DRAG_TYPE)) return "group";
  return null;
}

function draggedOf(e: React.DragEvent): Dragged | null {
  for (const type of [PAGE_DRAG_TYPE, GROUP_DRAG_TYPE]) {
    const text = e.dataTransfer.getData(type);
    if (!text) continue;
    try {
      const value = JSON.parse(text) as Partial<Dragged>;
      if ((value.type === "page" || value.type === "group") && typeof value.id === "string") return { type: value.type, id: value.id };
    } catch {
      return null;
    }
  }
  return null;
}

export interface DropTargets {
  // The key of the target under the pointer, for its drop mark.
  over: string | null;
  // Handlers for an element that accepts the given kinds of rows.
  targetProps: (
    key: string,
    accepts: readonly DragKind[],
    onDrop: (dragged: Dragged) => void,
  ) => Pick<React.HTMLAttributes<HTMLElement>, "onDragOver" | "onDragEnter" | "onDragLeave" | "onDrop">;
  // Call when a drag ends, dropped or not.
  clear: () => void;
}

export function useDropTargets(): DropTargets {
  const [over, setOver] = useState<string | null>(null);
  const clear = useCallback(() => setOver(null), []);
  const targetProps = useCallback<DropTargets["targetProps"]>(
    (key, accepts, onDrop) => {
      const accepted = (e: React.DragEvent) => {
        const kind = kindOf(e);
        return kind !== null && accepts.includes(kind);
      };
      const hover = (e: React.DragEvent) => {
        if (!accepted(e)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = "move";
        setOver(key);
      };
      return {
        onDragEnter: hover,
        onDragOver: hover,
        onDragLeave: (e) => {
          if (e.currentTarget.contains(e.relatedTarget as Node | null)) return;
          setOver((k) => (k === key ? null : k));
        },
        onDrop: (e) => {
          if (!accepted(e)) return;
          e.preventDefault();
          setOver(null);
          const dragged = draggedOf(e);
          if (dragged && accepts.includes(dragged.type)) onDrop(dragged);
        },
      };
    },
    [],
  );
  return { over, targetProps, clear };
}
