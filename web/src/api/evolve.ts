import { apiJson, jsonBody } from "./client";

export interface EvolveSession {
  session_id: string;
  status: string;
  created_at: string;
  phase?: string;
  baseline_score: number | null;
  candidate_score: number | null;
  baseline_trace: string | null;
  candidate_trace: string | null;
  report: unknown;
}

export function startEvolve(traceId: string): Promise<{ session_id: string }> {
  return apiJson("/api/evolve/start", jsonBody("POST", { trace_id: traceId }));
}

export function listEvolveSessions(limit = 50): Promise<{ sessions: EvolveSession[]; total: number }> {
  return apiJson(`/api/evolve/sessions?limit=${limit}`);
}

export function publishEvolveSession(sessionId: string): Promise<{ snapshot_version: number }> {
  return apiJson(`/api/evolve/sessions/${sessionId}/publish`, { method: "POST" });
}

export function discardEvolveSession(sessionId: string): Promise<unknown> {
  return apiJson(`/api/evolve/sessions/${sessionId}/discard`, { method: "POST" });
}
