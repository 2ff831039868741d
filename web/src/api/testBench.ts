import { apiJson, jsonBody, pageQuery, type PageFilter } from "./client";

export interface TestRun {
  test_id: string;
  case_id: string;
  version_type: "working" | "snapshot" | string;
  version_id?: number;
  status: string;
  created_at: string;
  trace_id?: string;
  error?: string;
}

export interface TestSpec {
  case_id: string;
  version_type: "working" | "snapshot";
  /** Only for a snapshot. */
  version_id?: number;
}

export interface TestAgent {
  type: string;
  version: number;
}

export function listTests(
  filter: PageFilter,
): Promise<{ tests: TestRun[]; total: number; page: number; page_size: number }> {
  return apiJson(`/api/tests${pageQuery(filter)}`);
}

export function createTest(spec: TestSpec): Promise<{ test_id: string }> {
  const body: TestSpec = { case_id: spec.case_id, version_type: spec.version_type };
  if (spec.version_type === "snapshot" && spec.version_id !== undefined) body.version_id = spec.version_id;
  return apiJson("/api/tests", jsonBody("POST", body));
}

export function listTestAgents(): Promise<{ agents: TestAgent[] }> {
  return apiJson("/api/tests/agents");
}

export function retryTest(testId: string): Promise<{ test_id: string }> {
  return apiJson(`/api/tests/${testId}/retry`, { method: "POST" });
}

export function stopTest(testId: string): Promise<unknown> {
  return apiJson(`/api/tests/${testId}/stop`, { method: "POST" });
}

export function deleteTest(testId: string): Promise<unknown> {
  return apiJson(`/api/tests/${testId}`, { method: "DELETE" });
}
