import { apiJson, jsonBody, pageQuery, type PageFilter } from "./client";

export interface DatasetCase {
  case_id: string;
  title: string;
  demand_revision: string | null;
  source_trace_id: string | null;
  has_reference: boolean;
  promoted_at: string | null;
  created_by: string;
}

export interface CaseDetail {
  case_id: string;
  demand_revision: string | null;
  source_trace_id: string | null;
  promoted_at: string | null;
  created_by: string;
  layer: string;
  status: string;
  demand_md: string;
  reference_md: string | null;
}

export interface GoldenRevision {
  revision: string | null;
  locked: boolean;
  intact: boolean;
  case_count: number;
}

export interface PromoteTask {
  task_id: string;
  trace_id: string;
  judge_scores: { content_overall: number | null; is_badcase: boolean } | null;
  judge_verdict: string | null;
  status: string;
  created_at: string | null;
}

export interface PromoteDecision {
  decision: "accept" | "reject";
  target_case_id?: string;
  new_case_title?: string;
  demand_md?: string;
  reference_output?: string;
}

/** The layer name goes into the query as it is, like the identifiers in paths. */
function layerQuery(layer: string | undefined): string {
  return layer ? `?layer=${layer}` : "";
}

export function listCases(layer?: string): Promise<{ cases: DatasetCase[]; total: number }> {
  return apiJson(`/api/dataset/cases${layerQuery(layer)}`);
}

export function getCase(caseId: string, layer?: string): Promise<CaseDetail> {
  return apiJson(`/api/dataset/cases/${caseId}${layerQuery(layer)}`);
}

export function getGoldenRevision(): Promise<GoldenRevision> {
  return apiJson("/api/dataset/golden-revision");
}

export function promoteCase(caseId: string): Promise<{ demand_revision: string }> {
  return apiJson(`/api/dataset/cases/${caseId}/promote`, jsonBody("POST", {}));
}

export function listPromoteTasks(
  filter: PageFilter,
): Promise<{ tasks: PromoteTask[]; total: number; page: number; page_size: number }> {
  return apiJson(`/api/promote/tasks${pageQuery(filter)}`);
}

export function decidePromoteTask(taskId: string, decision: PromoteDecision): Promise<{ case_id?: string }> {
  return apiJson(`/api/promote/tasks/${taskId}/decide`, jsonBody("POST", decision));
}
