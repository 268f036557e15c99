import { useCallback, useEffect, useRef, useState } from "react";
import { Navigate, Route, Routes, useLocation, useNavigate, useParams } from "react-router-dom";
import { invoke, onEvent, type UserView } from "../api/commands";
import { BusyScreen, errorText, useNotices } from "../kit";
import { RegisterScreen } from "../account/RegisterScreen";
import { SignInScreen } from "../account/SignInScreen";
import { MainLayout } from "./MainLayout";
import { Placeholder } from "./Placeholder";
import { EntryPlaceholder } from "./EntryPlaceholder";
import { RecycleBin } from "../store/RecycleBin";
import { SettingsScreen } from "./SettingsScreen";
import { SessionContext, takeCarriedNotice } from "./session";
import { applyMode, followSystem, startMode, type ThemeMode } from "./theme";

type BootState = "auth" | "storage" | "login" | "restore" | "ready";

function EditScreen() {
  const { id = "" } = useParams();
  return <Placeholder title={`编辑档案：${id}`} address="/edit/:id" />;
}

function LoginRoutes() {
  return (
    <Routes>
      <Route path="/login" element={<SignInScreen />} />
      <Route path="/register" element={<RegisterScreen />} />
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
        <Route path="/recycle-bin" element={<RecycleBin />} />
        <Route path="/entry/:slug" element={<EntryPlaceholder />} />
        <Route path="/edit/:id" element={<EditScreen />} />
        <Route path="/new" element={<Placeholder title="新建档案" address="/new" />} />
        <Route path="/settings" element={<SettingsScreen />} />
        <Route path="/ask" element={<Placeholder title="问答" address="/ask" />} />
        <Route path="/graph" element={<Placeholder title="知识图谱" address="/graph" />} />
        <Route path="/diary" element={<Placeholder title="日记" address="/diary" />} />
        <Route path="*" element={<Navigate to="/" replace />} />
      </Route>
    </Routes>
  );
}

// Start-up: asks the core which screen to show, each time the interface loads and again
// after every change of address until the application is ready (or restoring). A run
// superseded by a newer one is abandoned: its answer is ignored.
export function App() {
  const [state, setState] = useState<BootState>("auth");
  const [user, setUser] = useState<UserView | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [fatal, setFatal] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const location = useLocation();
  const navigate = useNavigate();
  const { notify } = useNotices();
  const stateRef = useRef(state);
  stateRef.current = state;
  const themeMode = useRef<ThemeMode>(startMode());

  useEffect(() => {
    const settled = stateRef.current === "ready" || stateRef.current === "restore";
    if (settled) return undefined;
    let current = true;
    (async () => {
      try {
        const begun = await invoke("shell.startUp");
        if (!current || begun.state === "abandoned") return;
        if (begun.state !== "storage") {
          setUser(begun.user);
          setNotice(begun.notice ?? null);
          setState(begun.state);
          return;
        }
        setUser(begun.user);
        setNotice(null);
        setState("storage");
        const finished = await invoke("shell.continueStartUp", { runId: begun.runId });
        if (!current || finished.state === "abandoned") return;
        setState(finished.state);
      } catch (e) {
        if (current) setFatal(errorText(e));
      }
    })();
    return () => {
      current = false;
    };
  }, [location.pathname, attempt]);

  // Once an account is signed in, its own theme applies (and is followed while "system").
  useEffect(() => {
    if (state !== "ready") return;
    void invoke("shell.loadSettings").then((s) => {
      themeMode.current = s.theme;
      void applyMode(s.theme);
    });
  }, [state]);

  useEffect(() => {
    void applyMode(themeMode.current).then((resolved) => invoke("account.track", { event: "theme.resolved", props: { resolved } }));
    const stopFollowing = followSystem(() => themeMode.current);
    const carried = takeCarriedNotice();
    if (carried) notify({ kind: "warning", ...carried });
    const stopListening = onEvent((event) => {
      if (event.name !== "session-expired") return;
      setUser(null);
      setState("login");
      navigate("/login", { replace: true });
    });
    return () => {
      stopFollowing();
      stopListening();
    };
  }, [navigate, notify]);

  const retry = useCallback(() => {
    setNotice(null);
    setAttempt((n) => n + 1);
  }, []);
  const refreshUser = useCallback(async () => {
    setUser(await invoke("shell.refreshUser"));
  }, []);

  if (fatal) return <div className="boot-error" role="alert">无法连接到应用核心：{fatal}</div>;
  if (state === "auth") return <BusyScreen text="验证登录…" />;
  if (state === "storage") return <BusyScreen text="初始化本地库…" />;
  return (
    <SessionContext.Provider value={{ user, notice, retry, refreshUser }}>
      {state === "login" ? <LoginRoutes /> : state === "restore" ? <RestoreRoutes /> : <ReadyRoutes />}
    </SessionContext.Provider>
  );
}
