import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate, useParams } from "react-router-dom";
import { invoke } from "../api/commands";
import { CommandError } from "../api/transport";
import { asNumber, asText, asTextList } from "../api/values";
import { Badge, Button, FormMessage, Segmented, Spinner, TextField, errorText, useNotices } from "../kit";
import { PageReader } from "../content/PageReader";
import { RichEditor, type RichEditorHandle } from "../content/editor/RichEditor";
import { refreshMetadataAfterEdit } from "./editMetadataRefresh";
import { SaveConflictDialog } from "./SaveConflictDialog";
import { UnsavedChangesGuard } from "./UnsavedChangesGuard";
import "./editorScreen.css";
import { entryAddress } from "./addresses";

const EMPTY_BODY = { ops: [{ insert: "\n" }] };

// Tags typed as one text: split at commas (the ASCII and the full-width one a Chinese
// keyboard types), trimmed, empty ones dropped.
export function parseTags(text: string): string[] {
  return text
    .split(/[,，]/)
    .map((t) => t.trim())
    .filter(Boolean);
}

// The page editor at "/edit/:id" and "/new".
export function EditorScreen() {
  const { id } = useParams();
  return <PageEditor key={id ?? "/new"} id={id ?? null} />;
}

interface Loaded {
  body: unknown;
  slug: string;
  version: number;
}

function PageEditor({ id }: { id: string | null }) {
  const navigate = useNavigate();
  const { notify } = useNotices();
  const editor = useRef<RichEditorHandle>(null);
  const [loaded, setLoaded] = useState<Loaded | null>(id ? null : { body: EMPTY_BODY, slug: "", version: 0 });
  const [title, setTitle] = useState("");
  const [tagsInput, setTagsInput] = useState("");
  const [mode, setMode] = useState<"edit" | "preview">("edit");
  const [preview, setPreview] = useState<unknown>(EMPTY_BODY);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [conflictVersion, setConflictVersion] = useState<number | null>(null);
  const [dirty, setDirty] = useState(false);
  const dirtyRef = useRef(false);
  const markDirty = useCallback(() => {
    if (dirtyRef.current) return;
    dirtyRef.current = true;
    setDirty(true);
  }, []);

  useEffect(() => {
    if (!id) return;
    invoke("store.readPageById", { id }).then(
      (page) => {
        if (!page) {
          setError("找不到页面： " + id);
          setLoaded({ body: EMPTY_BODY, slug: "", version: 0 });
          return;
        }
        setTitle(asText(page.title));
        setTagsInput(asTextList(page.tags).join(", "));
        setLoaded({ body: page.content.delta ?? EMPTY_BODY, slug: asText(page.slug), version: asNumber(page.version, 1) });
      },
      (e: unknown) => {
        setError(errorText(e));
        setLoaded({ body: EMPTY_BODY, slug: "", version: 0 });
      },
    );
  }, [id]);

  const tags = parseTags(tagsInput);
  const back = () => navigate(id ? entryAddress(loaded?.slug || id) : "/");
  const leaveTo = (slug: string) => {
    dirtyRef.current = false;
    setDirty(false);
    navigate(entryAddress(slug));
  };

  // A save that fails keeps everything typed; the message says what happened.
  const saveFailed = async (e: unknown) => {
    let message = errorText(e) || "保存失败";
    try {
      const library = await invoke("fs.getActiveLibraryPath");
      if (!(await invoke("fs.fsExists", { path: library }))) message = `档案库文件夹已不在原处（${library}），没有保存。编辑的内容仍在这里。`;
    } catch {
      // Keep the first message.
    }
    setError(message);
  };

  const create = async (delta: unknown, trimmed: string) => {
    const newId = await invoke("store.generateUuid");
    const created = await invoke("store.createPage", { id: newId, title: trimmed, delta: delta as { ops: unknown[] }, llmResponse: { tags, pageTypes: ["note"] } });
    // Page links written by hand become relations, as on every later save.
    await invoke("store.syncManualWikilinkRelations", { page: created }).catch((e: unknown) => console.warn("[EntryEditor] link relations not stored:", e));
    leaveTo(asText(created.slug));
  };

  const update = async (delta: unknown, trimmed: string, expectedVersion: number) => {
    if (!id) return;
    const current = await invoke("store.readPageById", { id });
    if (!current) throw new Error("Page not found");
    const saved = await invoke("store.updatePage", { id, delta: delta as { ops: unknown[] }, title: trimmed, tags, expectedVersion });
    leaveTo(asText(saved.slug));
    refreshMetadataAfterEdit({ id, slug: asText(current.slug), tags, prevPageTypes: asTextList(current.pageTypes) }, notify);
  };

  const save = async (overwriteVersion?: number) => {
    setError(null);
    const trimmed = title.trim();
    if (!trimmed) {
      setError("标题不能为空");
      return;
    }
    const delta = editor.current?.getDocument() ?? EMPTY_BODY;
    setSaving(true);
    try {
      if (!id) await create(delta, trimmed);
      else await update(delta, trimmed, overwriteVersion ?? loaded?.version ?? 0);
    } catch (e) {
      if (e instanceof CommandError && e.errorName === "VersionConflict") {
        setConflictVersion(asNumber((e.detail as { version?: unknown } | undefined)?.version, 0));
      } else {
        await saveFailed(e);
      }
    } finally {
      setSaving(false);
    }
  };

  const saveAsCopy = async () => {
    setConflictVersion(null);
    setSaving(true);
    try {
      await create(editor.current?.getDocument() ?? EMPTY_BODY, `${title.trim() || "未命名"}（副本）`);
    } catch (e) {
      await saveFailed(e);
    } finally {
      setSaving(false);
    }
  };

  if (!loaded) {
    return (
      <div className="page-editor loading" role="status" data-screen={id ? "/edit/:id" : "/new"}>
        <Spinner /> 加载编辑器…
      </div>
    );
  }
  return (
    <div className="page-editor" data-screen={id ? "/edit/:id" : "/new"}>
      <div className="page-editor-bar">
        <Button onClick={back}>取消</Button>
        <Segmented
          label="编辑或预览"
          options={[
            { value: "edit", label: "编辑" },
            { value: "preview", label: "预览" },
          ]}
          value={mode}
          onChange={(m) => {
            if (m === "preview") setPreview(editor.current?.getDocument() ?? EMPTY_BODY);
            setMode(m);
          }}
        />
        <Button variant="primary" busy={saving} onClick={() => void save()}>
          {id ? "保存" : "创建"}
        </Button>
      </div>
      {error && <FormMessage>{error}</FormMessage>}
      <TextField
        label="标题"
        value={title}
        onChange={(v) => {
          setTitle(v);
          markDirty();
        }}
        placeholder="给这个档案起一个名字…"
      />
      <TextField
        label="标签 "
        optionalNote="(逗号分隔)"
        value={tagsInput}
        onChange={(v) => {
          setTagsInput(v);
          markDirty();
        }}
        placeholder="神经网络， 深度学习， 论文"
      />
      <div className="page-editor-body-label">
        <span id="page-editor-body-label">
          内容 <span className="muted">{mode === "edit" ? "(富文本)" : "(渲染预览)"}</span>
        </span>
        {mode === "edit" &&
          tags.slice(0, 3).map((t) => (
            <Badge key={t}>#{t}</Badge>
          ))}
      </div>
      <div hidden={mode !== "edit"}>
        <RichEditor
          handle={editor}
          initial={loaded.body}
          excludeId={id ?? undefined}
          placeholder="开始记录内容…输入 [[ 链接到其他档案"
          label="内容"
          onUserChange={markDirty}
        />
      </div>
      {mode === "preview" && (
        <div className="page-editor-preview">
          <PageReader delta={preview} />
        </div>
      )}
      <p className="page-editor-footer muted small">
        <span>v{id ? "递增中" : "1"} · 本地保存</span>
        <span>自动保存到本地 library,云端备份每 1 小时一次</span>
      </p>
      {conflictVersion !== null && (
        <SaveConflictDialog
          version={conflictVersion}
          onOverwrite={() => {
            const v = conflictVersion;
            setConflictVersion(null);
            void save(v);
          }}
          onSaveCopy={() => void saveAsCopy()}
          onCancel={() => setConflictVersion(null)}
        />
      )}
      <UnsavedChangesGuard dirty={dirty} isDirty={() => dirtyRef.current} />
    </div>
  );
}
