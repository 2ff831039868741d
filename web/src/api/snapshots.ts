import { apiJson } from "./client";

export interface SnapshotVersion {
  version: number;
  status: string;
  change_summary: string | null;
}

export interface SubagentRelation {
  from: string;
  to: string;
  role: string;
}

export interface AgentElement {
  kind: string;
  name: string;
  prompt: { body: string };
  skills: Array<{ path: string; load_error: string | null }>;
  middlewares: Array<{ class_name: string; hook: string }>;
}

export interface SnapshotElements {
  subagent_relations: SubagentRelation[];
  agents: AgentElement[];
  has_source: boolean;
}

export function listSnapshots(): Promise<SnapshotVersion[]> {
  return apiJson("/api/snapshots");
}

export function getSnapshotElements(version: number): Promise<SnapshotElements> {
  return apiJson(`/api/snapshots/${version}/elements`);
}
