import { clsx } from "clsx";
import { useState } from "react";
import type { LlmConfig, LlmTestResult } from "../../api/llmConfig";
import { TestResultLine } from "./TestResultLine";

export interface CardActions {
  onTest: (config: LlmConfig) => void;
  onEdit: (config: LlmConfig) => void;
  /** Both settle once the list read after the change has answered (or at once, when nothing was sent). */
  onActivate: (config: LlmConfig) => Promise<void>;
  onDelete: (config: LlmConfig) => Promise<void>;
}

export function ConfigCard({
  config,
  testing,
  result,
  actions,
}: {
  config: LlmConfig;
  testing: boolean;
  result: LlmTestResult | undefined;
  actions: CardActions;
}) {
  const active = config.is_active;
  // Activation and deletion stay off from the click until the list shows what they did, so a
  // second click cannot send either again.
  const [changing, setChanging] = useState(false);
  const change = async (action: (config: LlmConfig) => Promise<void>) => {
    setChanging(true);
    try {
      await action(config);
    } finally {
      setChanging(false);
    }
  };
  return (
    <div className={clsx("config-card", active && "active")}>
      <div className="config-card-head">
        {active && <span className="config-active-dot" />}
        <span className="config-card-name">{config.name}</span>
        {active && <span className="config-active-tag">当前激活</span>}
      </div>
      <div className="config-card-meta">
        <span title={config.model}>{config.model}</span>
        <span className="config-card-sep">·</span>
        <span title={config.base_url}>{config.base_url}</span>
      </div>
      <div className="config-card-key">
        API Key：
        {config.has_key ? `••••${config.key_hint ?? ""}` : <span className="config-key-missing">未填写</span>}
      </div>
      {result && <TestResultLine result={result} />}
      <div className="config-card-actions">
        <button type="button" className="config-button small" disabled={testing} onClick={() => actions.onTest(config)}>
          {testing ? "测试中…" : "测试"}
        </button>
        <button type="button" className="config-button small" onClick={() => actions.onEdit(config)}>
          编辑
        </button>
        {!active && (
          <button type="button" className="config-button small" disabled={changing} onClick={() => void change(actions.onActivate)}>
            设为激活
          </button>
        )}
        <button type="button" className="config-button small danger" disabled={changing} onClick={() => void change(actions.onDelete)}>
          删除
        </button>
      </div>
    </div>
  );
}
