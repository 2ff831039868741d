import { useNavigate } from "react-router";
import { DASH } from "../common/format";
import { identifierOf } from "../common/shapes";

/** The first 16 characters of a trace id, opening that trace in the trace viewer; a dash without one. */
export function TraceLink({ traceId }: { traceId: unknown }) {
  const navigate = useNavigate();
  const id = identifierOf(traceId);
  if (!id) return DASH;
  return (
    <button type="button" className="action-link mono" title="查看 trace 详情" onClick={() => navigate(`/traces/${id}`)}>
      {id.slice(0, 16)}
    </button>
  );
}
