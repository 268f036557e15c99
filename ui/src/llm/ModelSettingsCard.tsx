import { useEffect, useId, useState } from "react";
import { invoke, type ModelSettingsCard as CardState, type ProviderCatalog } from "../api/commands";
import { Button, Card, Dialog, PasswordField, useNotices } from "../kit";
import { errorText } from "../kit/errors";
import "./llm.css";

type Mode = "platform" | "byok";
type Catalogue = { state: "loading" } | { state: "failed"; message: string } | { state: "ready"; catalog: ProviderCatalog };
type TestResult = { ok: boolean; message: string } | null;

// The settings card "大模型模式": platform credentials or the user's own key, with the
// provider and model from the service's catalogue. The key is never shown again once
// saved: the core hands out only a masked form.
export function ModelSettingsCard() {
  const { notify } = useNotices();
  const [card, setCard] = useState<CardState | null>(null);
  const [catalogue, setCatalogue] = useState<Catalogue>({ state: "loading" });
  const [mode, setMode] = useState<Mode>("platform");
  const [provider, setProvider] = useState<string>("");
  const [model, setModel] = useState<string>("");
  const [key, setKey] = useState("");
  const [testResult, setTestResult] = useState<TestResult>(null);
  const [working, setWorking] = useState<"save" | "test" | null>(null);
  const [confirmClear, setConfirmClear] = useState(false);
  const providerId = useId();
  const modelId = useId();

  useEffect(() => {
    invoke("llm.openModelSettings").then(
      (opened) => {
        setCard(opened.card);
        setMode(opened.card.mode === "byok" ? "byok" : "platform");
        const choice = opened.choice ?? { provider: opened.card.provider, model: opened.card.model };
        setProvider(choice.provider ?? "");
        setModel(choice.model ?? "");
        if (opened.catalog) setCatalogue({ state: "ready", catalog: opened.catalog });
        else setCatalogue({ state: "failed", message: opened.catalogError || "目录加载失败" });
      },
      (e: unknown) => setCatalogue({ state: "failed", message: errorText(e) || "目录加载失败" }),
    );
  }, []);

  const providers = catalogue.state === "ready" ? catalogue.catalog.providers : [];
  const chosenProvider = providers.find((p) => p.slug === provider);
  const models = chosenProvider?.models ?? [];
  const providerMissing = catalogue.state === "ready" && provider !== "" && !chosenProvider;
  const modelMissing = catalogue.state === "ready" && chosenProvider !== undefined && model !== "" && !models.some((m) => m.slug === model);

  const choice = () => ({ mode, provider: provider || null, model: model || null, apiKey: key || null });

  const save = async () => {
    setWorking("save");
    try {
      setCard(await invoke("llm.saveModelSettings", choice()));
      setKey("");
      notify({ kind: "success", title: "已保存" });
    } catch (e) {
      notify({ kind: "error", title: "保存失败", description: errorText(e) });
    } finally {
      setWorking(null);
    }
  };

  const test = async () => {
    setWorking("test");
    try {
      const result = await invoke("llm.testModelSettings", choice());
      setCard(result.card);
      setTestResult({ ok: result.ok, message: result.message });
      if (result.ok) setKey("");
    } catch (e) {
      setTestResult({ ok: false, message: errorText(e) || "未知错误" });
    } finally {
      setWorking(null);
    }
  };

  const clearKey = async () => {
    setConfirmClear(false);
    try {
      setCard(await invoke("llm.clearApiKey"));
    } catch (e) {
      notify({ kind: "error", title: "清除失败", description: errorText(e) });
    }
    setKey("");
    setTestResult(null);
  };

  const providerPlaceholder =
    catalogue.state === "loading" ? "加载目录中…" : catalogue.state === "failed" ? "(目录不可用)" : providers.length === 0 ? "(暂无可用供应商)" : null;
  const modelPlaceholder =
    catalogue.state === "loading"
      ? "加载目录中…"
      : !chosenProvider
        ? "(请先选择服务商)"
        : models.length === 0
          ? "(当前服务商无可用模型)"
          : null;
  const selectsDisabled = catalogue.state !== "ready";

  return (
    <Card title="大模型模式" className="model-settings">
      <div className="segmented" role="radiogroup" aria-label="大模型模式">
        {(
          [
            ["platform", "平台密钥"],
            ["byok", "自带密钥"],
          ] as const
        ).map(([value, label]) => (
          <button key={value} type="button" role="radio" aria-checked={mode === value} className={mode === value ? "active" : ""} onClick={() => setMode(value)}>
            {label}
          </button>
        ))}
      </div>

      {catalogue.state === "failed" && (
        <p className="model-settings-error" role="alert">
          {"✗ 无法获取目录： " + catalogue.message + "。已保存的 provider/model 保留，请检查网络后重启 app 刷新。"}
        </p>
      )}

      {mode === "byok" && (
        <div className="model-settings-byok">
          <div className="k-field">
            <label htmlFor={providerId}>服务商</label>
            <select
              id={providerId}
              className="k-select"
              value={chosenProvider ? provider : ""}
              disabled={selectsDisabled}
              onChange={(e) => {
                const next = providers.find((p) => p.slug === e.target.value);
                setProvider(e.target.value);
                setModel(next?.models[0]?.slug ?? "");
                setTestResult(null);
              }}
            >
              {(providerPlaceholder || !chosenProvider) && <option value="">{providerPlaceholder ?? ""}</option>}
              {providers.map((p) => (
                <option key={p.slug} value={p.slug}>
                  {p.name}
                </option>
              ))}
            </select>
            {providerMissing && <span className="k-error-text">{"⚠ 已保存的服务商「" + provider + "」不在最新目录中，请重新选择。"}</span>}
          </div>
          <div className="k-field">
            <label htmlFor={modelId}>模型</label>
            <select id={modelId} className="k-select" value={modelMissing ? "" : model} disabled={selectsDisabled || !chosenProvider} onChange={(e) => setModel(e.target.value)}>
              {(modelPlaceholder || modelMissing) && <option value="">{modelPlaceholder ?? ""}</option>}
              {models.map((m) => (
                <option key={m.slug} value={m.slug}>
                  {m.name}
                </option>
              ))}
            </select>
            {modelMissing && <span className="k-error-text">{"⚠ 已保存的模型「" + model + "」不在最新目录中，请重新选择。"}</span>}
          </div>

          {card?.keyPresent && (
            <div className="model-settings-key">
              <span>{card.maskedKey ? "✓ 当前 API Key: " + card.maskedKey : "✓ API Key 已保存在系统钥匙串"}</span>
              <Button small variant="ghost" onClick={() => setConfirmClear(true)}>
                清除已保存的 API Key
              </Button>
            </div>
          )}
          <PasswordField
            label="API Key"
            autoComplete="off"
            placeholder={card?.keyPresent ? "输入新 API Key(留空则保持不变)" : "sk-…"}
            value={key}
            onChange={(v) => {
              setKey(v);
              setTestResult(null);
            }}
          />
        </div>
      )}

      {testResult && (
        <div className={testResult.ok ? "model-settings-result ok" : "model-settings-result failed"} role="status">
          {testResult.ok ? "✓ 连接成功" : "✗ " + testResult.message}
        </div>
      )}

      <div className="model-settings-actions">
        <Button onClick={() => void test()} busy={working === "test"} disabled={working !== null}>
          测试连接
        </Button>
        <Button variant="primary" onClick={() => void save()} busy={working === "save"} disabled={working !== null}>
          保存
        </Button>
      </div>

      {confirmClear && (
        <Dialog
          title="清除已保存的 API Key?"
          onClose={() => setConfirmClear(false)}
          footer={
            <>
              <Button onClick={() => setConfirmClear(false)}>取消</Button>
              <Button variant="danger" onClick={() => void clearKey()}>
                清除
              </Button>
            </>
          }
        >
          <p>清除后所有依赖大模型的功能(新建档案、网页链接抓取等)将无法使用，需要重新输入。</p>
        </Dialog>
      )}
    </Card>
  );
}
