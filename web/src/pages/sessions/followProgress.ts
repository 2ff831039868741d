import type { ProgressEvent } from "../../api/progress";
import { streamEvents } from "../../api/stream";
import { isRecord } from "../common/shapes";

/** How following ended: the work ended or failed, or the stream closed without saying either. */
export type ProgressEnd = "end" | "error" | "closed";

/** Text members are shown as they are, numbers as text; anything else is left out. */
function shownText(value: unknown): string | undefined {
  if (typeof value === "number") return String(value);
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** A stream value as a log line; null for a value that is no event (no object, no text `type`). */
export function progressEvent(value: unknown): ProgressEvent | null {
  if (!isRecord(value)) return null;
  const { type, message, tool } = value;
  if (typeof type !== "string") return null;
  const event: ProgressEvent = { type };
  const shownMessage = shownText(message);
  const shownTool = shownText(tool);
  if (shownMessage !== undefined) event.message = shownMessage;
  if (shownTool !== undefined) event.tool = shownTool;
  return event;
}

/**
 * Reads an evaluation's or evolution's live stream and hands every event but heartbeats to
 * `onEvent`, up to and including the closing "end" or "error". Aborting `signal` stops the stream
 * at once: nothing read afterwards reaches `onEvent`. Rejects when the stream fails.
 */
export async function followProgress(
  path: string,
  onEvent: (event: ProgressEvent) => void,
  signal: AbortSignal,
): Promise<ProgressEnd> {
  for await (const value of streamEvents(path, { method: "GET", signal })) {
    if (signal.aborted) break;
    const event = progressEvent(value);
    if (!event || event.type === "heartbeat") continue;
    onEvent(event);
    if (event.type === "end" || event.type === "error") return event.type;
  }
  return "closed";
}
