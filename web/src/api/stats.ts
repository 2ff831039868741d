import { apiJson } from "./client";

export interface StatsOverview {
  total?: number;
  success?: number;
  failed?: number;
  error_rate?: number;
  total_tokens?: number;
  total_input_tokens?: number;
  total_output_tokens?: number;
  duration_p50?: number | null;
  duration_p90?: number | null;
  duration_p99?: number | null;
}

export interface SkillStat {
  agent_name: string;
  call_count: number;
  fail_rate: number;
  avg_duration_ms: number | null;
}

export interface FailureStat {
  count: number;
  error_pattern: string;
  sample_trace_ids: string[];
}

export interface ActiveRun {
  trace_id: string;
  status: string;
  session_name?: string;
  endpoint?: string;
  event_count: number;
  duration_ms: number | null;
  ingested: boolean;
}

export function getStatsOverview(): Promise<StatsOverview> {
  return apiJson("/api/stats/overview");
}

export function getSkillStats(top = 20): Promise<SkillStat[]> {
  return apiJson(`/api/stats/skills?top=${top}`);
}

export function getFailureStats(top = 10): Promise<FailureStat[]> {
  return apiJson(`/api/stats/failures?top=${top}`);
}

export function listActiveRuns(): Promise<ActiveRun[]> {
  return apiJson("/api/active-runs");
}
