import type { LlmConfig } from "../../api/llmConfig";

/** The active configuration is the first one the server marks active. */
export function ConfigStatus({ configs }: { configs: LlmConfig[] }) {
  const active = configs.find((config) => config.is_active);
  return (
    <div className="config-status">
      {active ? (
        <>
          <span className="status-badge ok">● 已激活：{active.name}</span>
          <span className="status-meta">
            {active.model} · {active.base_url}
          </span>
        </>
      ) : (
        <span className="status-badge warn">○ 暂无激活配置</span>
      )}
    </div>
  );
}
