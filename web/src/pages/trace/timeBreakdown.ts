import type { TraceNode } from "../../api/traces";
import type { CallTreeModel } from "./callTreeModel";

export type BreakdownBy = "agent" | "tool" | "model";

/** What a node's time is booked to under each grouping; none leaves it out of that grouping. */
const GROUP_OF: Record<BreakdownBy, (node: TraceNode) => string | undefined> = {
  agent: (node) => node.agent_name || undefined,
  tool: (node) => (node.kind === "tool" ? node.tool_name || node.label || undefined : undefined),
  model: (node) => node.model_name || undefined,
};

export interface BreakdownEntry {
  name: string;
  /** Time spent in the group's nodes, a node inside another of the same group counted once with it. */
  total: number;
  /** Time spent in the group's nodes themselves, less what their children took. */
  self: number;
  /** The group's nodes, by index into the model's nodes. */
  nodes: number[];
}

/** Each node's duration less its children's; never below zero (children may overlap or outlast it). */
export function selfTimes(model: CallTreeModel): Float64Array {
  const self = new Float64Array(model.nodes.length);
  model.nodes.forEach((node, i) => (self[i] = node.duration_ms ?? 0));
  model.nodes.forEach((node, i) => {
    const up = model.parent[i];
    if (up >= 0) self[up] -= node.duration_ms ?? 0;
  });
  return self.map((ms) => Math.max(0, ms));
}

/** Where the run's time went under one grouping, the largest first by `measure`. */
export function timeBreakdown(model: CallTreeModel, by: BreakdownBy, measure: "total" | "self"): BreakdownEntry[] {
  const groupOf = GROUP_OF[by];
  const self = selfTimes(model);
  const entries = new Map<string, BreakdownEntry>();
  // How many nodes of each group are open above the current one: a node with one of its own
  // group above it is already inside that one's total.
  const openAbove = new Map<string, number>();
  const stack: Array<{ end: number; group: string | undefined }> = [];
  model.nodes.forEach((node, i) => {
    while (stack.length > 0 && stack[stack.length - 1].end <= i) {
      const { group } = stack.pop()!;
      if (group !== undefined) openAbove.set(group, openAbove.get(group)! - 1);
    }
    const group = groupOf(node);
    stack.push({ end: model.end[i], group });
    if (group === undefined) return;
    let entry = entries.get(group);
    if (!entry) entries.set(group, (entry = { name: group, total: 0, self: 0, nodes: [] }));
    if (!openAbove.get(group)) entry.total += node.duration_ms ?? 0;
    entry.self += self[i];
    entry.nodes.push(i);
    openAbove.set(group, (openAbove.get(group) ?? 0) + 1);
  });
  return [...entries.values()].sort((a, b) => b[measure] - a[measure] || a.name.localeCompare(b.name));
}
