import { useEffect, useState } from "react";
import { Navigate, Route, Routes, useParams } from "react-router-dom";
import { invoke, type BootState } from "../api/commands";
import { MainLayout } from "./MainLayout";
import { Placeholder } from "./Placeholder";
import { EntryPlaceholder } from "./EntryPlaceholder";
import { SettingsScreen } from "./SettingsScreen";
import { LoginPlaceholder } from "../account/LoginPlaceholder";

function EditScreen() {
  const { id = "" } = useParams();
  return <Placeholder title={`编辑档案：${id}`} address="/edit/:id" />;
}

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
        <Route path="/" element={<Placeholder title="首页" address="/" />} />
        <Route path="/recycle-bin" element={<Placeholder title="回收站" address="/recycle-bin" />} />
        <Route path="/entry/:slug" element={<EntryPlaceholder />} />
        <Route path="/edit/:id" element={<EditScreen />} />
        <Route path="/new" element={<Navigate to="/?create" replace />} />
        <Route path="/settings" element={<SettingsScreen />} />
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
