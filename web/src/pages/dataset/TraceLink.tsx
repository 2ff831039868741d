import { useNavigate } from "react-router";

/** The first 16 characters of a trace id, opening that trace in the trace viewer. */
export function TraceLink({ traceId }: { traceId: string }) {
  const navigate = useNavigate();
  return (
    <button type="button" className="action-link mono" title="查看 trace 详情" onClick={() => navigate(`/traces/${traceId}`)}>
      {traceId.slice(0, 16)}
    </button>
  );
}
