import { useId, useState } from "react";
import { invoke, type GroupRecord } from "../../api/commands";
import { Button, Dialog, TextField, errorText } from "../../kit";
import type { GroupChoice } from "./treeRows";

export type GroupDialogMode =
  | { mode: "create"; parentId: string | null }
  | { mode: "rename"; group: GroupRecord }
  | { mode: "edit"; group: GroupRecord; parentId: string | null };

interface Props {
  request: GroupDialogMode;
  groups: GroupChoice[];
  onClose: () => void;
  // The saved group and the parent to open (null: none).
  onSaved: (groupId: string, reveal: string | null) => void;
}

const TITLES = { create: "新建分组", rename: "重命名分组", edit: "修改分组" } as const;
const ROOT = "";

function nameOf(group: GroupRecord): string {
  return typeof group.name === "string" ? group.name : "";
}

// Creating, renaming and moving a group. The name is checked by the core (the same rule
// the store keeps); a refusal of the store stays under the field and the dialog stays.
export function GroupDialog({ request, groups, onClose, onSaved }: Props) {
  const selectId = useId();
  const [name, setName] = useState(request.mode === "create" ? "" : nameOf(request.group));
  const initialParent = request.mode === "rename" ? null : request.parentId;
  const [parent, setParent] = useState<string>(initialParent ?? ROOT);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const editedId = request.mode === "create" ? null : request.group.id;

  const save = async () => {
    if (saving) return;
    setError(null);
    setSaving(true);
    try {
      const checked = await invoke("store.checkGroupName", { name });
      if (checked.error) {
        setError(checked.error);
        return;
      }
      const parentId = parent === ROOT ? null : parent;
      if (request.mode === "create") {
        const created = await invoke("store.createGroup", parentId ? { name: checked.name, parentId } : { name: checked.name });
        onSaved(created.id, parentId);
      } else if (request.mode === "rename") {
        await invoke("store.renameGroup", { id: request.group.id, name: checked.name });
        onSaved(request.group.id, null);
      } else {
        if (checked.name !== nameOf(request.group)) await invoke("store.renameGroup", { id: request.group.id, name: checked.name });
        if (parentId !== request.parentId) await invoke("store.moveGroup", { id: request.group.id, parentId, order: 0 });
        onSaved(request.group.id, parentId !== request.parentId ? parentId : null);
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog
      title={TITLES[request.mode]}
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>取消</Button>
          <Button variant="primary" busy={saving} onClick={() => void save()}>
            {saving ? "保存中…" : "保存"}
          </Button>
        </>
      }
    >
      <TextField
        label="名称"
        placeholder="例如：工作"
        value={name}
        onChange={setName}
        error={error}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.nativeEvent.isComposing) {
            e.preventDefault();
            void save();
          }
        }}
      />
      {request.mode !== "rename" && (
        <div className="k-field">
          <label htmlFor={selectId}>
            父分组
            {request.mode === "create" && <span className="k-optional">(可选)</span>}
          </label>
          <select
            id={selectId}
            className="k-select"
            value={parent}
            onChange={(e) => setParent(e.target.value)}
            aria-describedby={`${selectId}-hint`}
          >
            <option value={ROOT}>(无 - 根分组)</option>
            {groups
              .filter((g) => g.id !== editedId)
              .map((g) => (
                <option key={g.id} value={g.id} disabled={!g.canNest}>
                  {"\u00a0\u00a0".repeat(g.depth) + g.name + (g.canNest ? "" : " (已达 5 层上限)")}
                </option>
              ))}
          </select>
          <span className="k-hint" id={`${selectId}-hint`}>
            分组最多嵌套 5 层
          </span>
        </div>
      )}
    </Dialog>
  );
}
