import type { Trace, TraceEvent, TraceNode } from "../../api/traces";
import { DASH } from "../common/format";

/** A change as the operator reads it: signed, "±0" for none, a dash when a side has no value. */
export function formatChange(before: number | null | undefined, after: number | null | undefined, unit: "count" | "seconds"): string {
  if (before == null || after == null) return DASH;
  const change = after - before;
  const text = unit === "seconds" ? (Math.abs(change) / 1000).toFixed(1) + "s" : String(Math.abs(change));
  if (unit === "seconds" ? text === "0.0s" : change === 0) return `±${text}`;
  return `${change > 0 ? "+" : "-"}${text}`;
}

export function failedNodes(nodes: readonly TraceNode[] | undefined): number {
  let count = 0;
  for (const node of nodes ?? []) if (node.status === "failed") count++;
  return count;
}

export interface EventTypeCount {
  type: string;
  before: number;
  after: number;
}

/** Events per type on each side: the baseline's types in the order they first came, then the candidate's new ones. */
export function eventTypeCounts(before: readonly TraceEvent[] | undefined, after: readonly TraceEvent[] | undefined): EventTypeCount[] {
  const counts = new Map<string, EventTypeCount>();
  const add = (events: readonly TraceEvent[] | undefined, side: "before" | "after") => {
    for (const event of events ?? []) {
      let entry = counts.get(event.type);
      if (!entry) counts.set(event.type, (entry = { type: event.type, before: 0, after: 0 }));
      entry[side]++;
    }
  };
  add(before, "before");
  add(after, "after");
  return [...counts.values()];
}

/** The summary strip's lines: what each side's run says of itself. */
export function summaryLines(before: Trace, after: Trace) {
  return [
    { label: "耗时", before: before.run.duration_ms, after: after.run.duration_ms, unit: "seconds" as const },
    { label: "事件数", before: before.run.event_count, after: after.run.event_count, unit: "count" as const },
    { label: "失败节点", before: failedNodes(before.nodes), after: failedNodes(after.nodes), unit: "count" as const },
  ];
}
