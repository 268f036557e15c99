import { useState } from "react";
import { invoke, type PageTreeNode } from "../../api/commands";
import { Button, Dialog, FormMessage, errorText } from "../../kit";
import { descendantCount, groupName } from "./treeRows";

type Choice = "self" | "ungroup" | "recursive";

const OPTIONS: Record<Choice, { deletePages: boolean; recursive: boolean }> = {
  recursive: { deletePages: true, recursive: true },
  self: { deletePages: true, recursive: false },
  ungroup: { deletePages: false, recursive: false },
};

// Deleting a group: the choices depend on whether it holds pages and child groups.
export function GroupDeleteDialog({ node, onClose, onDeleted }: { node: PageTreeNode; onClose: () => void; onDeleted: () => void }) {
  const [running, setRunning] = useState<Choice | null>(null);
  const [error, setError] = useState<string | null>(null);
  const name = groupName(node);
  const pages = node.directCount;
  const children = node.children.length;
  const descendants = descendantCount(node);
  const descendantPages = node.totalCount - node.directCount;

  const run = async (choice: Choice) => {
    setRunning(choice);
    setError(null);
    try {
      await invoke("store.deleteGroup", { id: node.group.id, ...OPTIONS[choice] });
      onDeleted();
    } catch (e) {
      setError(errorText(e) || "删除失败");
      setRunning(null);
    }
  };

  const busy = running !== null;
  const label = (choice: Choice, text: string) => (running === choice ? (choice === "ungroup" ? "处理中…" : "删除中…") : text);
  const close = () => {
    if (!busy) onClose();
  };

  if (pages === 0 && children === 0) {
    return (
      <Dialog
        title="删除分组？"
        onClose={close}
        dismissible={!busy}
        footer={
          <>
            <Button onClick={close} disabled={busy}>
              取消
            </Button>
            <Button variant="danger" busy={running === "self"} disabled={busy} onClick={() => void run("self")}>
              {label("self", "删除")}
            </Button>
          </>
        }
      >
        <p className="dialog-text">确认删除「{name}」?</p>
        {error && <FormMessage>{error}</FormMessage>}
      </Dialog>
    );
  }

  return (
    <Dialog
      title={`删除「${name}」?`}
      onClose={close}
      dismissible={!busy}
      wide
      footer={
        <>
          <Button onClick={close} disabled={busy}>
            取消
          </Button>
          {pages > 0 && (
            <Button busy={running === "ungroup"} disabled={busy} onClick={() => void run("ungroup")}>
              {label("ungroup", "移到未分组")}
            </Button>
          )}
          <Button busy={running === "self"} disabled={busy} onClick={() => void run("self")}>
            {label("self", children > 0 ? "仅删本组" : "连同删除")}
          </Button>
          {children > 0 && (
            <Button variant="danger" busy={running === "recursive"} disabled={busy} onClick={() => void run("recursive")}>
              {label("recursive", "连同子分组一起删除")}
            </Button>
          )}
        </>
      }
    >
      {pages > 0 && (
        <p className="dialog-text">
          该分组下有 <strong>{pages}</strong> 个档案。请选择：
        </p>
      )}
      <ul className="choice-list">
        {pages > 0 && (
          <li>
            <strong>移到未分组</strong>:分组删除，档案保留并变为"未分组",可继续访问。
          </li>
        )}
        {children > 0 ? (
          <li>
            <strong>仅删本组</strong>:只删「{name}」{pages > 0 && "，本组档案进入回收箱"};其下 {children} 个子分组将提升到根。
          </li>
        ) : (
          <li>
            <strong>连同删除</strong>:分组和档案一起删除，档案进入回收箱(30 天内可恢复)。
          </li>
        )}
        {children > 0 && (
          <li>
            <strong>连同子分组一起删除</strong>:递归删除整棵子树。共 {descendants} 个子分组、{pages + descendantPages}{" "}
            个档案将一起进回收箱。
          </li>
        )}
      </ul>
      {children > 0 && (
        <p className="muted small">注：「仅删本组」不会动子分组，该分组下还有 {children} 个直属子分组将被提升到根。</p>
      )}
      {error && <FormMessage>{error}</FormMessage>}
    </Dialog>
  );
}
