import { useCallback, useEffect, useImperativeHandle, useRef, useState, type Ref } from "react";
import Quill from "quill/core";
import "quill/dist/quill.core.css";
import { invoke } from "../../api/commands";
import { Button, Spinner, errorText, useNotices } from "../../kit";
import { editorRegistry } from "./editorFormats";
import { EditorToolbar } from "./EditorToolbar";
import { ImageResizer } from "./imageResize";
import { LinkDialog } from "./LinkDialog";
import { LinkPickerPopup, useLinkPicker } from "./LinkPicker";
import { filterPastedOps, installClipboardFilter, type Op } from "./pasteFilter";
import { MediaInserter } from "./mediaInsertion";
import { installTypingFastPath } from "./typingFastPath";
import { trackSelection } from "./editorSelection";
import "./editor.css";

export interface RichEditorHandle {
  // The editor's whole document, read when it is needed (saving, preview), not on every
  // keystroke: for a long page that read is the expensive part.
  getDocument: () => { ops: Op[] };
  focus: () => void;
}

export interface RichEditorProps {
  // The document to start from; anything that is not a page body is reduced to one.
  initial: unknown;
  // The page being edited: never offered by the [[ picker.
  excludeId?: string;
  placeholder: string;
  label: string;
  // Called after every change the person makes (never after the editor's own changes).
  onUserChange: () => void;
  // Read-only while the page is being worked on elsewhere (e.g. the model compiling it).
  disabled?: boolean;
  handle: Ref<RichEditorHandle>;
}

// A line above the document: an insertion's outcome or a failure, closed by the person.
interface Banner {
  text: string;
  tone: "info" | "warning";
}

function startingOps(initial: unknown): Op[] {
  const ops = filterPastedOps((initial as { ops?: unknown } | null)?.ops);
  const last = ops[ops.length - 1];
  if (!last || typeof last.insert !== "string" || !last.insert.endsWith("\n")) ops.push({ insert: "\n" });
  return ops;
}

// The rich-text editor of page bodies, with the [[ page picker, image resizing, the
// clipboard filter and full-screen writing.
export function RichEditor({ initial, excludeId, placeholder, label, onUserChange, disabled, handle }: RichEditorProps) {
  const wrapper = useRef<HTMLDivElement>(null);
  const mount = useRef<HTMLDivElement>(null);
  const toolbarRef = useRef<HTMLDivElement>(null);
  const [quill, setQuill] = useState<Quill | null>(null);
  const [fullScreen, setFullScreen] = useState(false);
  const [linking, setLinking] = useState(false);
  const [banner, setBanner] = useState<Banner | null>(null);
  const [inserting, setInserting] = useState<string | null>(null);
  const inserter = useRef<MediaInserter | null>(null);
  const [hintShown, setHintShown] = useState(false);
  const firstLinkAt = useRef<string | null | undefined>(undefined);
  const changeRef = useRef(onUserChange);
  changeRef.current = onUserChange;
  const initialRef = useRef(initial);
  const { notify } = useNotices();

  useEffect(() => {
    const host = mount.current;
    const around = wrapper.current;
    if (!host || !around) return undefined;
    const editorElement = document.createElement("div");
    host.appendChild(editorElement);
    const q = new Quill(editorElement, {
      registry: editorRegistry(),
      placeholder,
      modules: { uploader: false, keyboard: { bindings: { tab: false } } },
    });
    const untrackSelection = trackSelection(q);
    installTypingFastPath(q);
    q.root.setAttribute("aria-label", label);
    q.root.setAttribute("aria-multiline", "true");
    q.root.setAttribute("role", "textbox");
    q.setContents(startingOps(initialRef.current), "silent");
    q.history.clear();
    const onText = (_delta: unknown, _old: unknown, source: string) => {
      if (source === "user") changeRef.current();
    };
    q.on("text-change", onText);
    const media = new MediaInserter(q, {
      busy: setInserting,
      done: (text) => setBanner({ text, tone: "info" }),
      failed: (text) => setBanner({ text, tone: "warning" }),
    });
    inserter.current = media;
    const removeClipboard = installClipboardFilter(q, around, {
      onFiles: (files) => media.pasteFiles(files),
      onError: (message) => setBanner({ text: message || "粘贴失败", tone: "warning" }),
    });
    const resizer = new ImageResizer(q, around, () => toolbarRef.current);
    setQuill(q);
    return () => {
      resizer.destroy();
      removeClipboard();
      untrackSelection();
      inserter.current = null;
      q.off("text-change", onText);
      setQuill(null);
      host.innerHTML = "";
    };
    // The editor is made once; later props do not rebuild it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    quill?.enable(!disabled);
  }, [quill, disabled]);

  useImperativeHandle(
    handle,
    () => ({
      getDocument: () => ({ ops: (quill?.getContents().ops ?? [{ insert: "\n" }]) as Op[] }),
      focus: () => quill?.focus(),
    }),
    [quill],
  );

  // The tip about [[ until the person closes it; the notice after the very first link.
  useEffect(() => {
    let live = true;
    invoke("shell.loadSettings").then(
      (s) => {
        if (!live) return;
        setHintShown(!s.wikilinkHintDismissedAt);
        firstLinkAt.current = s.wikilinkFirstLinkAt;
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  const onLinked = useCallback(() => {
    if (firstLinkAt.current !== null) return;
    firstLinkAt.current = new Date().toISOString();
    notify({ kind: "success", title: "已建立双向链接", description: "对方页面的关系网里也能看到这条引用" });
    invoke("shell.updateWikilinkFirstLink").catch(() => undefined);
  }, [notify]);

  const picker = useLinkPicker(quill, wrapper.current, excludeId, onLinked);

  useEffect(() => {
    if (!fullScreen) return undefined;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !e.defaultPrevented) setFullScreen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [fullScreen]);

  return (
    <div ref={wrapper} className={fullScreen ? "rich-editor full-screen" : "rich-editor"}>
      <div ref={toolbarRef} className="rich-editor-toolbar">
        <EditorToolbar
          quill={quill}
          onLink={() => setLinking(true)}
          onInsertMedia={(kind) => {
            setBanner(null);
            inserter.current?.insert(kind);
          }}
          fullScreen={fullScreen}
          onToggleFullScreen={() => setFullScreen((f) => !f)}
        />
      </div>
      {hintShown && (
        <div className="rich-editor-tip" role="note">
          <span>小技巧:输入 [[ 可以快速链接到其他档案,双向可见</span>
          <Button
            small
            variant="ghost"
            onClick={() => {
              setHintShown(false);
              invoke("shell.updateWikilinkHintDismissed").catch((e: unknown) => setBanner({ text: errorText(e), tone: "warning" }));
            }}
          >
            知道了
          </Button>
        </div>
      )}
      {inserting && (
        <div className="k-message info rich-editor-banner" role="status">
          <Spinner />
          <span>{inserting}</span>
        </div>
      )}
      {banner && (
        <div className={`k-message ${banner.tone} rich-editor-banner`} role={banner.tone === "warning" ? "alert" : "status"}>
          <span>{banner.text}</span>
          <Button small variant="ghost" aria-label="关闭" onClick={() => setBanner(null)}>
            ×
          </Button>
        </div>
      )}
      <div ref={mount} className="rich-editor-body" />
      <LinkPickerPopup picker={picker} quill={quill} />
      {linking && quill && <LinkDialog quill={quill} onClose={() => setLinking(false)} />}
    </div>
  );
}
