import { useParams } from "react-router";
import type { TraceEvent, TraceNode } from "../../api/traces";
import { EmptyBox, PageLoading } from "../common/PageStates";
import { CallTree } from "./CallTree";
import { EventStream } from "./EventStream";
import { TraceHeader } from "./TraceHeader";
import { TraceSummary } from "./TraceSummary";
import { useTraceView } from "./useTraceView";
import "./trace.css";

// Stable empties, so the memoised sections are not redrawn for a trace without nodes or events.
const NO_NODES: TraceNode[] = [];
const NO_EVENTS: TraceEvent[] = [];

/** Another trace id starts a fresh view: nothing of the previous trace is kept or followed. */
export function TracePage() {
  const { traceId = "" } = useParams();
  return <TraceView key={traceId} traceId={traceId} />;
}

function TraceView({ traceId }: { traceId: string }) {
  const { loading, trace, liveEvents, live } = useTraceView(traceId);
  return (
    <div className="trace-page">
      {loading ? (
        <PageLoading text="加载 trace…" />
      ) : !trace ? (
        <EmptyBox>trace 不存在</EmptyBox>
      ) : (
        <>
          <TraceHeader traceId={traceId} live={live} trace={trace} liveEvents={liveEvents} />
          <TraceSummary run={trace.run} />
          <CallTree nodes={trace.nodes ?? NO_NODES} runMs={trace.run.duration_ms} />
          <EventStream held={trace.events ?? NO_EVENTS} live={liveEvents} following={live} />
        </>
      )}
    </div>
  );
}
