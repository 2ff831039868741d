import { clsx } from "clsx";
import type { LlmConfig, LlmTestResult } from "../../api/llmConfig";
import { TestResultLine } from "./TestResultLine";

export interface CardActions {
  onTest: (config: LlmConfig) => void;
  onEdit: (config: LlmConfig) => void;
  onActivate: (config: LlmConfig) => void;
  onDelete: (config: LlmConfig) => void;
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
          <button type="button" className="config-button small" onClick={() => actions.onActivate(config)}>
            设为激活
          </button>
        )}
        <button type="button" className="config-button small danger" onClick={() => actions.onDelete(config)}>
          删除
        </button>
      </div>
    </div>
  );
}
