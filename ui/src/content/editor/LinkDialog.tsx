import { useMemo, useState } from "react";
import type Quill from "quill/core";
import { invoke } from "../../api/commands";
import { Button, Dialog, FormMessage, TextField, errorText } from "../../kit";

interface Selection {
  index: number;
  length: number;
  link: string | null;
}

// The headings of the document (levels 1–3), in order, for heading links.
function headingsOf(quill: Quill): string[] {
  const out: string[] = [];
  let line = "";
  for (const op of quill.getContents().ops) {
    if (typeof op.insert !== "string") continue;
    const parts = op.insert.split("\n");
    for (let i = 0; i < parts.length; i++) {
      line += parts[i];
      if (i === parts.length - 1) break;
      const level = op.attributes?.header;
      if ((level === 1 || level === 2 || level === 3) && line.trim()) out.push(line.trim());
      line = "";
    }
  }
  return out;
}

// Sets, changes or removes the link of the selection: a web or mail address, or a
// heading of this page.
export function LinkDialog({ quill, onClose }: { quill: Quill; onClose: () => void }) {
  const selection = useMemo<Selection>(() => {
    const range = quill.getSelection(true) ?? { index: Math.max(0, quill.getLength() - 1), length: 0 };
    const link = quill.getFormat(range).link;
    // A selection of nothing but line ends or spaces has no words to carry the link: the
    // link is then inserted with its own text.
    const length = quill.getText(range.index, range.length).trim() ? range.length : 0;
    return { index: range.index, length, link: typeof link === "string" ? link : null };
  }, [quill]);
  const headings = useMemo(() => headingsOf(quill), [quill]);
  const [url, setUrl] = useState(selection.link && !selection.link.startsWith("anchor://") ? selection.link : "");
  const [heading, setHeading] = useState("");
  const [error, setError] = useState<string | null>(null);

  const apply = (target: string, text: string) => {
    if (selection.length > 0) {
      quill.formatText(selection.index, selection.length, "link", target, "user");
      quill.setSelection(selection.index + selection.length, 0, "silent");
    } else {
      quill.insertText(selection.index, text, { link: target }, "user");
      quill.insertText(selection.index + text.length, " ", { link: false }, "user");
      quill.setSelection(selection.index + text.length + 1, 0, "silent");
    }
    onClose();
  };

  const submit = async () => {
    try {
      if (heading) {
        apply(await invoke("content.makeAnchorUrl", { text: heading }), heading);
      } else if (url.trim()) {
        apply(await invoke("content.editorLinkTarget", { url: url.trim() }), url.trim());
      } else {
        setError("请输入链接地址，或选择一个标题");
      }
    } catch (e) {
      setError(errorText(e));
    }
  };

  const remove = () => {
    if (selection.length > 0) quill.formatText(selection.index, selection.length, "link", false, "user");
    else quill.format("link", false, "user");
    onClose();
  };

  return (
    <Dialog
      title="链接"
      onClose={onClose}
      footer={
        <>
          {selection.link && (
            <Button variant="danger" onClick={remove}>
              移除链接
            </Button>
          )}
          <Button onClick={onClose}>取消</Button>
          <Button variant="primary" onClick={submit}>
            确定
          </Button>
        </>
      }
    >
      <form
        className="link-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <TextField label="链接地址" value={url} onChange={(v) => { setUrl(v); setHeading(""); }} placeholder="https://…" autoFocus />
        {headings.length > 0 && (
          <div className="k-field">
            <label htmlFor="link-heading">或链接到本页标题</label>
            <select id="link-heading" className="k-select" value={heading} onChange={(e) => setHeading(e.target.value)}>
              <option value="">（不选）</option>
              {headings.map((h, i) => (
                <option key={`${h}-${i}`} value={h}>
                  {h}
                </option>
              ))}
            </select>
          </div>
        )}
        {error && <FormMessage>{error}</FormMessage>}
      </form>
    </Dialog>
  );
}
