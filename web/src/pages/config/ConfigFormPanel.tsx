import { useId, useState, type ReactNode } from "react";
import { toast } from "../../toast/toast";
import { createLlmConfig, testLlmConfig, updateLlmConfig, type LlmTestResult } from "../../api/llmConfig";
import { errorMessage } from "../common/notify";
import { TestResultLine } from "./TestResultLine";
import {
  failedText,
  maskKey,
  passedText,
  saveProblem,
  savedFields,
  testFields,
  testProblem,
  type ConfigForm,
} from "./configForm";

function Field({ label, hint, children }: { label: string; hint?: string; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="config-field">
      <label className="config-label" htmlFor={id}>
        {label}
      </label>
      {children(id)}
      {hint && <div className="config-hint">{hint}</div>}
    </div>
  );
}

/**
 * The editor of one configuration, new or stored. Everything typed, the API key above all, lives
 * in this component's state only: closing the form unmounts it, and opening it again (on any
 * card) mounts a fresh one.
 */
export function ConfigFormPanel({
  initial,
  onCancel,
  onSaved,
}: {
  initial: ConfigForm;
  onCancel: () => void;
  onSaved: () => Promise<void>;
}) {
  const [form, setForm] = useState(initial);
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<LlmTestResult | null>(null);
  const editing = form.editingId !== null;
  const busy = saving || testing;
  const set = (field: keyof Omit<ConfigForm, "editingId">) => (text: string) =>
    setForm((current) => ({ ...current, [field]: text }));
  const showError = (failure: unknown, fallback: string) => toast.error(maskKey(errorMessage(failure, fallback), form.apiKey));

  async function save() {
    const problem = saveProblem(form);
    if (problem) {
      toast.error(problem);
      return;
    }
    setSaving(true);
    try {
      if (form.editingId === null) await createLlmConfig(savedFields(form));
      else await updateLlmConfig(form.editingId, savedFields(form));
    } catch (failure) {
      showError(failure, "保存失败");
      setSaving(false);
      return;
    }
    toast.success(editing ? "配置已更新" : "配置已新建");
    // Closing unmounts this form; the list is reloaded after.
    await onSaved();
  }

  async function test() {
    const problem = testProblem(form);
    if (problem) {
      toast.error(problem);
      return;
    }
    setTesting(true);
    setResult(null);
    try {
      const answer = await testLlmConfig(testFields(form));
      const shown = { ...answer, error: answer.error == null ? answer.error : maskKey(answer.error, form.apiKey) };
      setResult(shown);
      if (shown.ok) toast.success(passedText(shown));
      else toast.error(failedText(shown));
    } catch (failure) {
      showError(failure, "测试失败");
    }
    setTesting(false);
  }

  return (
    <div className="config-form">
      <div className="config-form-title">{editing ? "编辑配置" : "新建配置"}</div>
      <Field label="名称">
        {(id) => (
          <input
            id={id}
            className="config-input"
            placeholder="如 deepseek-主力"
            value={form.name}
            disabled={busy}
            onChange={(e) => set("name")(e.target.value)}
          />
        )}
      </Field>
      <Field label="API Key" hint={editing ? "加密存储，编辑时留空表示不改 key" : "加密存储，不会明文返回"}>
        {(id) => (
          <input
            id={id}
            className="config-input"
            type="password"
            autoComplete="off"
            spellCheck={false}
            placeholder={editing ? "留空=不修改" : "sk-..."}
            value={form.apiKey}
            disabled={busy}
            onChange={(e) => set("apiKey")(e.target.value)}
          />
        )}
      </Field>
      <Field label="Base URL" hint="OpenAI 兼容端点">
        {(id) => (
          <input
            id={id}
            className="config-input"
            placeholder="https://api.deepseek.com/v1"
            value={form.baseUrl}
            disabled={busy}
            onChange={(e) => set("baseUrl")(e.target.value)}
          />
        )}
      </Field>
      <Field label="Model">
        {(id) => (
          <input
            id={id}
            className="config-input"
            placeholder="deepseek-chat / glm-4.6 / gpt-4o"
            value={form.model}
            disabled={busy}
            onChange={(e) => set("model")(e.target.value)}
          />
        )}
      </Field>
      {result && <TestResultLine result={result} />}
      <div className="config-actions">
        <button type="button" className="config-button primary" disabled={busy} onClick={save}>
          {saving ? "保存中…" : "保存"}
        </button>
        <button type="button" className="config-button secondary" disabled={busy} onClick={test}>
          {testing ? "测试中…" : "测试连通性"}
        </button>
        <button type="button" className="config-button ghost" disabled={saving} onClick={onCancel}>
          取消
        </button>
      </div>
    </div>
  );
}
