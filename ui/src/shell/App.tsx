import { useEffect, useState } from "react";
import { Navigate, Route, Routes } from "react-router-dom";
import { invoke, type BootState } from "../api/commands";
import { MainLayout } from "./MainLayout";
import { Placeholder } from "./Placeholder";
import { LoginPlaceholder } from "../account/LoginPlaceholder";
import { HomeScreen } from "./HomeScreen";
import { EditorScreen } from "./EditorScreen";
import { EntryView } from "../llm/EntryView";

function LoginRoutes() {
  return (
    <Routes>
      <Route path="/login" element={<LoginPlaceholder />} />
      <Route path="/register" element={<Placeholder title="注册" address="/register" />} />
      <Route path="/setup-recovery-key" element={<Placeholder title="设置恢复密钥" address="/setup-recovery-key" />} />
      <Route path="*" element={<Navigate to="/login" replace />} />
    </Routes>
  );
}

function RestoreRoutes() {
  return (
    <Routes>
      <Route path="/restore" element={<Placeholder title="从云端恢复" address="/restore" />} />
      <Route path="*" element={<Navigate to="/restore" replace />} />
    </Routes>
  );
}

function ReadyRoutes() {
  return (
    <Routes>
      <Route path="/login" element={<Navigate to="/" replace />} />
      <Route path="/register" element={<Navigate to="/" replace />} />
      <Route path="/setup-recovery-key" element={<Placeholder title="设置恢复密钥" address="/setup-recovery-key" />} />
      <Route path="/restore" element={<Placeholder title="从云端恢复" address="/restore" />} />
      <Route element={<MainLayout />}>
        <Route path="/" element={<HomeScreen />} />
        <Route path="/recycle-bin" element={<Placeholder title="回收站" address="/recycle-bin" />} />
        <Route path="/entry/:slug" element={<EntryView />} />
        <Route path="/edit/:id" element={<EditorScreen />} />
        <Route path="/new" element={<EditorScreen />} />
        <Route path="/settings" element={<Placeholder title="设置" address="/settings" />} />
        <Route path="/ask" element={<Placeholder title="问答" address="/ask" />} />
        <Route path="/graph" element={<Placeholder title="知识图谱" address="/graph" />} />
        <Route path="/diary" element={<Placeholder title="日记" address="/diary" />} />
        <Route path="*" element={<Navigate to="/" replace />} />
      </Route>
    </Routes>
  );
}

export function App() {
  const [state, setState] = useState<BootState | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    invoke("shell.getBootState", {})
      .then((r) => setState(r.state))
      .catch((e: unknown) => setError(e instanceof Error ? e.message : String(e)));
  }, []);
  if (error) return <div className="boot-error" role="alert">无法连接到应用核心：{error}</div>;
  if (!state) return <div className="boot" aria-busy="true">加载中…</div>;
  if (state === "login") return <LoginRoutes />;
  if (state === "restore") return <RestoreRoutes />;
  return <ReadyRoutes />;
}
