import type { LlmConfig, LlmConfigId, LlmConfigInput, LlmTestResult } from "../../api/llmConfig";

/** The editor's fields. The key always starts empty: the stored one never reaches the console. */
export interface ConfigForm {
  editingId: LlmConfigId | null;
  name: string;
  apiKey: string;
  baseUrl: string;
  model: string;
}

export const newForm = (): ConfigForm => ({ editingId: null, name: "", apiKey: "", baseUrl: "", model: "" });

export const editForm = (config: LlmConfig): ConfigForm => ({
  editingId: config.id,
  name: config.name,
  apiKey: "",
  baseUrl: config.base_url,
  model: config.model,
});

const blank = (text: string) => text.trim() === "";

/** Why the form cannot be saved as it is, or null. */
export function saveProblem(form: ConfigForm): string | null {
  if (blank(form.name) || blank(form.baseUrl) || blank(form.model)) return "名称 / Base URL / Model 不能为空";
  if (form.editingId === null && form.apiKey === "") return "首次配置必须填写 API Key";
  return null;
}

/** Why what is typed cannot be tested, or null. */
export function testProblem(form: ConfigForm): string | null {
  if (blank(form.baseUrl) || blank(form.model)) return "请先填写 Base URL 和 Model";
  if (form.editingId !== null && form.apiKey === "") return "编辑态测试需重填 API Key（或保存后用列表的测试按钮，读库免输入）";
  if (form.apiKey === "") return "请填写 API Key 后测试";
  return null;
}

/** Name, address and model trimmed; the key exactly as typed (an empty one keeps the stored key). */
export const savedFields = (form: ConfigForm): LlmConfigInput => ({
  name: form.name.trim(),
  api_key: form.apiKey,
  base_url: form.baseUrl.trim(),
  model: form.model.trim(),
});

export const testFields = (form: ConfigForm) => ({
  api_key: form.apiKey,
  base_url: form.baseUrl.trim(),
  model: form.model.trim(),
});

export const passedText = (result: LlmTestResult) => `连通正常（${result.latency_ms}ms）`;
export const failedText = (result: LlmTestResult) => `连通失败：${result.error ?? ""}`;

/**
 * A text the console shows with the typed key masked. The server is not supposed to echo the key
 * in a refusal or a test reason, but the key must never reach a toast even if it does.
 */
export function maskKey(text: string, apiKey: string): string {
  let masked = text;
  for (const key of new Set([apiKey, apiKey.trim()])) if (key) masked = masked.split(key).join("••••");
  return masked;
}
