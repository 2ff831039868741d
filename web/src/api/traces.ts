import { apiJson, query } from "./client";

export interface TraceRun {
  status: string;
  duration_ms: number | null;
  event_count: number;
  started_at?: string;
  error?: string;
}

export interface TraceNode {
  node_id: string;
  depth: number;
  kind: string;
  label?: string;
  agent_name?: string;
  tool_name?: string;
  duration_ms: number | null;
  status: string;
  model_name?: string;
}

export interface TraceEvent {
  sequence: number;
  type: string;
  agent_name?: string;
  tool_name?: string;
  error?: string;
}

export interface Trace {
  run: TraceRun;
  nodes?: TraceNode[];
  events?: TraceEvent[];
}

export interface TraceListItem {
  trace_id: string;
  status: string;
}

export interface TraceFilter {
  status?: string;
  run_purpose?: string;
  limit: number;
  offset?: number;
}

export function listTraces(filter: TraceFilter): Promise<TraceListItem[]> {
  const pairs: Array<[string, string | number]> = [];
  if (filter.status != null) pairs.push(["status", filter.status]);
  if (filter.run_purpose != null) pairs.push(["run_purpose", filter.run_purpose]);
  pairs.push(["limit", filter.limit]);
  if (filter.offset) pairs.push(["offset", filter.offset]);
  return apiJson(`/api/traces${query(pairs)}`);
}

export function getTrace(traceId: string): Promise<Trace> {
  return apiJson(`/api/traces/${traceId}`);
}
