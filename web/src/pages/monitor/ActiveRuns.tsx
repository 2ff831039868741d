import { clsx } from "clsx";
import { useNavigate } from "react-router";
import type { ActiveRun } from "../../api/stats";
import { formatDuration } from "../common/format";
import { EmptyBox } from "../common/PageStates";

export function runName(run: ActiveRun): string {
  return run.session_name || run.endpoint || run.trace_id.slice(0, 12);
}

export function ActiveRuns({ runs }: { runs: ActiveRun[] }) {
  const navigate = useNavigate();
  return (
    <section className="monitor-section">
      <h2 className="section-title">活跃运行（{runs.length}）</h2>
      {runs.length === 0 ? (
        <EmptyBox>当前无活跃运行</EmptyBox>
      ) : (
        <div className="run-list">
          {runs.map((run, index) => (
            <button
              type="button"
              key={run.trace_id || `#${index}`}
              className="run-item"
              onClick={() => run.trace_id && navigate(`/traces/${run.trace_id}`)}
            >
              <span className={clsx("run-status", run.status)}>● {run.status}</span>
              <span className="run-name">{runName(run)}</span>
              <span className="run-meta">
                <span>{run.event_count} 事件</span>
                <span>{formatDuration(run.duration_ms)}</span>
                {run.ingested ? <span className="run-ingested">已入库</span> : <span className="run-collecting">采集中</span>}
              </span>
            </button>
          ))}
        </div>
      )}
    </section>
  );
}
