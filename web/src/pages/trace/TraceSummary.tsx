import { memo, type ReactNode } from "react";
import type { TraceRun } from "../../api/traces";
import { formatSeconds, formatTime } from "../common/format";
import { StatusBadge } from "../common/StatusBadge";

function SummaryItem({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="summary-item">
      <span className="summary-label">{label}</span>
      <span className="summary-value">{children}</span>
    </div>
  );
}

export const TraceSummary = memo(function TraceSummary({ run }: { run: TraceRun }) {
  return (
    <div className="trace-summary">
      <SummaryItem label="状态">
        <StatusBadge status={run.status} />
      </SummaryItem>
      <SummaryItem label="耗时">{formatSeconds(run.duration_ms)}</SummaryItem>
      <SummaryItem label="事件数">{run.event_count}</SummaryItem>
      <SummaryItem label="开始">{formatTime(run.started_at)}</SummaryItem>
      {run.error && (
        <SummaryItem label="错误">
          <span className="summary-error">{run.error}</span>
        </SummaryItem>
      )}
    </div>
  );
});
