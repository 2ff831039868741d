import type { ReactNode } from "react";
import { useNavigate } from "react-router";
import { identifierOf } from "../common/shapes";

/** One labelled value of a detail grid. */
export function DetailItem({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="detail-item">
      <span className="detail-label">{label}</span>
      <span className="detail-value">{children}</span>
    </div>
  );
}

/** A link button to a trace in the trace viewer, with a new history entry; none without a trace id. */
export function TraceLink({ traceId, children }: { traceId: unknown; children: ReactNode }) {
  const navigate = useNavigate();
  const id = identifierOf(traceId);
  if (!id) return null;
  return (
    <button type="button" className="link-button" onClick={() => navigate(`/traces/${id}`)}>
      {children}
    </button>
  );
}

/** A report as preformatted text in a block that starts closed. */
export function ReportBlock({ summary, text }: { summary: string; text: string }) {
  return (
    <details className="report-details">
      <summary>{summary}</summary>
      <pre className="report-pre">{text}</pre>
    </details>
  );
}
