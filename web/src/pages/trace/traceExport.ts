import type { Trace, TraceEvent } from "../../api/traces";

/** A file name made of the id's safe characters; the host offers it in its save dialog. */
export function traceFileName(traceId: string): string {
  return `trace-${traceId.replace(/[^A-Za-z0-9._-]/g, "_").slice(0, 80)}.json`;
}

/** The trace as the page holds it, its live events behind its own, as indented JSON. */
export function traceJson(traceId: string, trace: Trace, live: readonly TraceEvent[]): string {
  return JSON.stringify({ trace_id: traceId, ...trace, events: [...(trace.events ?? []), ...live] }, null, 2);
}
