import { useEffect, useState, type ReactNode } from "react";
import type Quill from "quill/core";
import type { Range } from "quill/core/selection";
import { currentSelection } from "./editorSelection";
import type { MediaKind } from "./mediaInsertion";

type Formats = Record<string, unknown>;

// `glyph`: the short text the button shows instead of its label ("H1"); it is part of
// the accessible name, so that what a speech-input user reads off the button works.
function ToolButton({ label, glyph, pressed, onClick, children, wide }: { label: string; glyph?: string; pressed?: boolean; onClick: () => void; children: ReactNode; wide?: boolean }) {
  return (
    <button
      type="button"
      className={wide ? "editor-tool wide" : "editor-tool"}
      aria-label={glyph ? `${label} ${glyph}` : label}
      title={label}
      aria-pressed={pressed}
      // Keep the editor's selection: the button acts on it.
      onMouseDown={(e) => e.preventDefault()}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

// The editor's toolbar: headings, inline formats, lists, links, page links, clearing
// formats and full-screen writing. Acts on the editor's current selection.
export function EditorToolbar({
  quill,
  onLink,
  onInsertMedia,
  fullScreen,
  onToggleFullScreen,
}: {
  quill: Quill | null;
  onLink: () => void;
  onInsertMedia: (kind: MediaKind) => void;
  fullScreen: boolean;
  onToggleFullScreen: () => void;
}) {
  const [formats, setFormats] = useState<Formats>({});
  const [focused, setFocused] = useState(false);
  useEffect(() => {
    if (!quill) return undefined;
    // The buttons follow the selection once per frame, and re-render only when what they
    // show changed: while the editor has focus, every render of the page makes React
    // measure the selection inside it, which on a long page costs more than a keystroke.
    let shownFormats = "{}";
    let shownFocus = false;
    let range: Range | null = null;
    let frame = 0;
    const follow = () => {
      frame = 0;
      if ((range !== null) !== shownFocus) {
        shownFocus = range !== null;
        setFocused(shownFocus);
      }
      const next = range ? quill.getFormat(range) : {};
      const key = JSON.stringify(next);
      if (key === shownFormats) return;
      shownFormats = key;
      setFormats(next);
    };
    const update = () => {
      range = currentSelection(quill);
      if (!frame) frame = requestAnimationFrame(follow);
    };
    quill.on("editor-change", update);
    return () => {
      cancelAnimationFrame(frame);
      quill.off("editor-change", update);
    };
  }, [quill]);

  const selection = () => quill?.getSelection(true) ?? null;
  const toggle = (name: string, value: unknown = true) => {
    if (!quill || !selection()) return;
    quill.format(name, formats[name] === value ? false : value, "user");
    setFormats(quill.getFormat());
  };
  const heading = (level: number | false) => {
    if (!quill || !selection()) return;
    quill.format("header", level, "user");
    setFormats(quill.getFormat());
  };
  const pageLink = () => {
    if (!quill) return;
    const range = quill.getSelection(true);
    const index = range ? range.index : Math.max(0, quill.getLength() - 1);
    if (range && range.length > 0) quill.deleteText(range.index, range.length, "user");
    quill.insertText(index, "[[", "user");
    quill.setSelection(index + 2, 0, "user");
  };
  const clear = () => {
    if (!quill) return;
    const range = quill.getSelection(true);
    if (!range) return;
    if (range.length > 0) quill.removeFormat(range.index, range.length, "user");
    else quill.formatLine(range.index, 1, { header: false, list: false, blockquote: false, "code-block": false }, "user");
    setFormats(quill.getFormat());
  };

  return (
    <div className="editor-toolbar" role="toolbar" aria-label="格式">
      <ToolButton label="一级标题" glyph="H1" pressed={formats.header === 1} onClick={() => heading(formats.header === 1 ? false : 1)}>
        H1
      </ToolButton>
      <ToolButton label="二级标题" glyph="H2" pressed={formats.header === 2} onClick={() => heading(formats.header === 2 ? false : 2)}>
        H2
      </ToolButton>
      <ToolButton label="正文" pressed={focused && !formats.header} onClick={() => heading(false)} wide>
        正文
      </ToolButton>
      <span className="editor-tool-gap" />
      <ToolButton label="粗体" pressed={formats.bold === true} onClick={() => toggle("bold")}>
        <b>B</b>
      </ToolButton>
      <ToolButton label="斜体" pressed={formats.italic === true} onClick={() => toggle("italic")}>
        <i>I</i>
      </ToolButton>
      <ToolButton label="下划线" pressed={formats.underline === true} onClick={() => toggle("underline")}>
        <u>U</u>
      </ToolButton>
      <span className="editor-tool-gap" />
      <ToolButton label="有序列表" glyph="1." pressed={formats.list === "ordered"} onClick={() => toggle("list", "ordered")}>
        1.
      </ToolButton>
      <ToolButton label="无序列表" pressed={formats.list === "bullet"} onClick={() => toggle("list", "bullet")}>
        •
      </ToolButton>
      <span className="editor-tool-gap" />
      <ToolButton label="链接" pressed={typeof formats.link === "string"} onClick={onLink} wide>
        链接
      </ToolButton>
      <ToolButton label="链接到其他档案 [[" onClick={pageLink} wide>
        [[
      </ToolButton>
      <ToolButton label="插入图片" onClick={() => onInsertMedia("image")} wide>
        图片
      </ToolButton>
      <ToolButton label="插入 PDF 附件(可被搜索与问答命中)" onClick={() => onInsertMedia("pdf")} wide>
        PDF
      </ToolButton>
      <ToolButton label="插入视频(mp4 / webm / mov,≤200MB)" onClick={() => onInsertMedia("video")} wide>
        视频
      </ToolButton>
      <ToolButton label="清除格式" onClick={clear} wide>
        清除格式
      </ToolButton>
      <span className="editor-tool-spacer" />
      <ToolButton label={fullScreen ? "退出" : "全屏"} pressed={fullScreen} onClick={onToggleFullScreen} wide>
        {fullScreen ? "退出" : "全屏"}
      </ToolButton>
    </div>
  );
}
