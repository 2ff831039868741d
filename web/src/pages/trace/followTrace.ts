import type { TraceEvent } from "../../api/traces";
import { streamEvents } from "../../api/stream";

/** How following ended: the run ended or failed, or the stream closed without saying either. */
export type FollowEnd = "end" | "error" | "closed";

interface LiveEvent extends Partial<TraceEvent> {
  status?: unknown;
}

/** Events that carry a status report a state change, not a step of the run. */
function isStatusReport(event: LiveEvent): boolean {
  return event.status !== undefined && event.status !== null && event.status !== "";
}

/**
 * Reads a running trace's live stream and hands each new event to `onEvent`, until the run ends,
 * the stream closes or `signal` aborts (which also stops the stream). Rejects when the stream fails.
 */
export async function followTrace(
  traceId: string,
  onEvent: (event: TraceEvent) => void,
  signal: AbortSignal,
): Promise<FollowEnd> {
  const events = streamEvents<LiveEvent | null>(`/api/traces/${traceId}/stream`, { method: "GET", signal });
  for await (const event of events) {
    if (typeof event !== "object" || event === null) continue;
    if (event.type === "snapshot" || isStatusReport(event)) continue;
    if (event.type === "end" || event.type === "error") return event.type;
    if (typeof event.sequence === "number") onEvent(event as TraceEvent);
  }
  return "closed";
}
