import { apiJson, jsonBody } from "./client";

export type LlmConfigId = string | number;

export interface LlmConfig {
  id: LlmConfigId;
  name: string;
  base_url: string;
  model: string;
  is_active: boolean;
  has_key: boolean;
  key_hint: string | null;
}

export interface LlmConfigInput {
  name: string;
  api_key: string;
  base_url: string;
  model: string;
}

/** A stored configuration by id, or what the operator has typed. */
export type LlmProbe = { id: LlmConfigId } | { api_key: string; base_url: string; model: string };

export interface LlmTestResult {
  ok: boolean;
  latency_ms?: number;
  error?: string;
}

export function listLlmConfigs(): Promise<LlmConfig[]> {
  return apiJson("/api/config/llm/list");
}

export function createLlmConfig(config: LlmConfigInput): Promise<unknown> {
  const { name, api_key, base_url, model } = config;
  return apiJson("/api/config/llm", jsonBody("POST", { name, api_key, base_url, model }));
}

/** An empty key is left out so that the server keeps the stored one. */
export function updateLlmConfig(id: LlmConfigId, config: LlmConfigInput): Promise<unknown> {
  const { name, api_key, base_url, model } = config;
  const body = api_key ? { name, api_key, base_url, model } : { name, base_url, model };
  return apiJson(`/api/config/llm/${id}`, jsonBody("PUT", body));
}

export function deleteLlmConfig(id: LlmConfigId): Promise<unknown> {
  return apiJson(`/api/config/llm/${id}`, { method: "DELETE" });
}

export function activateLlmConfig(id: LlmConfigId): Promise<unknown> {
  return apiJson(`/api/config/llm/${id}/activate`, { method: "POST" });
}

export function testLlmConfig(probe: LlmProbe): Promise<LlmTestResult> {
  const body = "id" in probe ? { id: probe.id } : { api_key: probe.api_key, base_url: probe.base_url, model: probe.model };
  return apiJson("/api/config/llm/test", jsonBody("POST", body));
}
