import { useCallback, useEffect, useState } from "react";
import { getTrace, type Trace, type TraceEvent, type TraceNode, type TraceRun } from "../../api/traces";
import { useTellEnding } from "../common/endNotices";
import { toastError } from "../common/notify";
import { memberOf, recordOrNull, recordsOf } from "../common/shapes";
import { useFrameBatch } from "../common/useFrameBatch";
import { followTrace } from "./followTrace";
import { shortTrace } from "../sessions/sessionDisplay";
import { isRunLive, withoutHeld } from "./traceDisplay";

export interface TraceViewState {
  loading: boolean;
  /** Null while loading and when the trace could not be loaded. */
  trace: Trace | null;
  /** Events received live, shown behind the trace's own. */
  liveEvents: TraceEvent[];
  /** Set while the run is being followed. */
  live: boolean;
}

/** The trace as the page reads it; none when the answer is not a trace (it has no run summary). */
export async function loadTrace(traceId: string): Promise<Trace | null> {
  const answer = await getTrace(traceId);
  const run = recordOrNull<TraceRun>(memberOf(answer, "run"));
  if (!run) return null;
  return {
    run,
    nodes: recordsOf<TraceNode>(memberOf(answer, "nodes")),
    events: recordsOf<TraceEvent>(memberOf(answer, "events")),
  };
}

/**
 * Loads a trace and, while its run goes on, follows it live; a followed run that fails is told
 * by a system notification when the window is not in front. Leaving the page stops the stream;
 * what arrives afterwards is dropped.
 */
export function useTraceView(traceId: string): TraceViewState {
  const [loading, setLoading] = useState(true);
  const [trace, setTrace] = useState<Trace | null>(null);
  const [liveEvents, setLiveEvents] = useState<TraceEvent[]>([]);
  const [live, setLive] = useState(false);
  const append = useCallback((batch: TraceEvent[]) => setLiveEvents((shown) => shown.concat(batch)), []);
  const { push, flush } = useFrameBatch(append);
  const tellEnding = useTellEnding();

  useEffect(() => {
    const controller = new AbortController();
    const { signal } = controller;

    async function follow() {
      setLive(true);
      const end = await followTrace(traceId, push, signal).catch(() => "failed" as const);
      if (signal.aborted) return;
      flush();
      setLive(false);
      if (end !== "end") return;
      const reloaded = await loadTrace(traceId).catch(() => null);
      if (!reloaded || signal.aborted) return;
      setTrace(reloaded);
      setLiveEvents((shown) => withoutHeld(shown, reloaded.events));
      if (reloaded.run.status !== "failed") return;
      const path = `/traces/${traceId}`;
      const reason = reloaded.run.error ? `\n${reloaded.run.error}` : "";
      tellEnding({ key: path, title: "运行失败", body: `trace ${shortTrace(traceId)}${reason}`, path });
    }

    async function open() {
      let loaded: Trace | null;
      try {
        loaded = await loadTrace(traceId);
      } catch (failure) {
        if (signal.aborted) return;
        toastError(failure, "读取 trace 失败");
        setLoading(false);
        return;
      }
      if (signal.aborted) return;
      setTrace(loaded);
      setLoading(false);
      if (loaded && isRunLive(loaded.run.status)) await follow();
    }

    void open();
    return () => controller.abort();
  }, [traceId, push, flush, tellEnding]);

  return { loading, trace, liveEvents, live };
}
