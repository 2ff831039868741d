import { useRef, useState } from "react";
import { activateLlmConfig, deleteLlmConfig, type LlmConfig } from "../../api/llmConfig";
import { PageHeader } from "../PageHeader";
import { PageLoading } from "../common/PageStates";
import { runAction } from "../common/requests";
import { ConfigCard, type CardActions } from "./ConfigCard";
import { ConfigFormPanel } from "./ConfigFormPanel";
import { ConfigStatus } from "./ConfigStatus";
import { NoticeSection } from "./NoticeSection";
import { UpdateSection } from "./UpdateSection";
import { editForm, newForm, type ConfigForm } from "./configForm";
import { useCardTests } from "./useCardTests";
import { useConfigList } from "./useConfigList";
import "./config.css";

const DESC =
  "进化端的 LLM 配置（judge 评分 + 进化 Agent 共用一套）。可保存多个配置， 选一个激活——运行时读激活项。API Key 加密存储在服务器，运行时解密调用。";

/** An open form; `session` changes with every opening, so each one starts from its own fields. */
interface OpenForm {
  initial: ConfigForm;
  session: number;
}

export function ModelConfigPage() {
  const { configs, reload } = useConfigList();
  const cardTests = useCardTests();
  const [form, setForm] = useState<OpenForm | null>(null);
  const sessions = useRef(0);

  if (!configs) {
    return (
      <div className="config-page">
        <PageLoading text="加载配置…" />
      </div>
    );
  }

  const open = (initial: ConfigForm) => setForm({ initial, session: ++sessions.current });
  const close = () => setForm(null);
  // A save answers after the form may have been opened again on another card: that one stays.
  const closeSaved = (session: number) => setForm((current) => (current?.session === session ? null : current));

  const actions: CardActions = {
    onTest: (config) => void cardTests.test(config),
    onEdit: (config) => open(editForm(config)),
    async onActivate(config: LlmConfig) {
      if (await runAction(() => activateLlmConfig(config.id), `已激活「${config.name}」`, "激活失败")) await reload();
    },
    async onDelete(config: LlmConfig) {
      if (!window.confirm(`确认删除配置「${config.name}」？此操作不可撤销。`)) return;
      if (!(await runAction(() => deleteLlmConfig(config.id), "已删除", "删除失败"))) return;
      // A form left open on a deleted configuration could only fail to save.
      setForm((current) => (current?.initial.editingId === config.id ? null : current));
      await reload();
    },
  };

  return (
    <div className="config-page">
      <PageHeader title="大模型 API 配置" desc={DESC} />
      <ConfigStatus configs={configs} />
      <div className="config-toolbar">
        <button type="button" className="config-button primary" disabled={form !== null} onClick={() => open(newForm())}>
          + 新建配置
        </button>
      </div>
      {form && (
        <ConfigFormPanel
          key={form.session}
          initial={form.initial}
          onCancel={close}
          onSaved={async () => {
            closeSaved(form.session);
            await reload();
          }}
        />
      )}
      <div className="config-list">
        {configs.length === 0 ? (
          <div className="config-empty">还没有配置。点击「+ 新建配置」添加你的第一个大模型 API。</div>
        ) : (
          configs.map((config) => (
            <ConfigCard
              key={config.id}
              config={config}
              testing={cardTests.running.has(config.id)}
              result={cardTests.results.get(config.id)}
              actions={actions}
            />
          ))
        )}
      </div>
      <NoticeSection />
      <UpdateSection />
    </div>
  );
}
