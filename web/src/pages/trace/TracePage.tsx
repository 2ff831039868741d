import { useNavigate, useParams } from "react-router";
import type { TraceEvent, TraceNode } from "../../api/traces";
import { EmptyBox, PageLoading } from "../common/PageStates";
import { CallTree } from "./CallTree";
import { EventStream } from "./EventStream";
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

function TraceHeader({ traceId, live }: { traceId: string; live: boolean }) {
  const navigate = useNavigate();
  return (
    <div className="trace-header">
      <button type="button" className="back-button" onClick={() => navigate("/")}>
        ← 返回
      </button>
      <h1 className="trace-title">Trace {traceId.slice(0, 12)}…</h1>
      {live && (
        <span className="streaming-badge">
          <span className="pulse" /> 实时
        </span>
      )}
    </div>
  );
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
          <TraceHeader traceId={traceId} live={live} />
          <TraceSummary run={trace.run} />
          <CallTree nodes={trace.nodes ?? NO_NODES} />
          <EventStream held={trace.events ?? NO_EVENTS} live={liveEvents} following={live} />
        </>
      )}
    </div>
  );
}
