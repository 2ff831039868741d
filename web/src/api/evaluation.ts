import { apiJson, jsonBody } from "./client";

export interface EvalFinding {
  severity: string;
  dimension: string;
  finding: string;
}

export interface EvalScores {
  content_overall: number | null;
  content_scores: Record<string, number>;
}

export interface EvalSession {
  eval_id: string;
  status: string;
  created_at: string;
  trace_id: string;
  scores: EvalScores | null;
  findings: EvalFinding[] | null;
  report_md: string | null;
}

export interface EvaluatedTrace {
  trace_id: string;
  status: string;
  eval_id: string;
}

export function startEvaluation(traceId: string): Promise<{ eval_id: string }> {
  return apiJson("/api/eval-agent/start", jsonBody("POST", { trace_id: traceId }));
}

export function listEvaluations(limit = 50): Promise<{ sessions: EvalSession[]; total: number }> {
  return apiJson(`/api/eval-agent/sessions?limit=${limit}`);
}

export function listEvaluatedTraces(limit = 100): Promise<{ traces: EvaluatedTrace[]; total: number }> {
  return apiJson(`/api/eval-agent/evaluated-traces?limit=${limit}`);
}
