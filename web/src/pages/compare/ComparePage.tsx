import { useLocation, useNavigate, useParams } from "react-router";
import type { Trace, TraceNode } from "../../api/traces";
import { EmptyBox, PageLoading } from "../common/PageStates";
import { memberOf, recordOrNull } from "../common/shapes";
import { AlignedTree } from "./AlignedTree";
import { comparePath } from "./comparePath";
import { CompareSummary, EventTypeTable, type CompareScores } from "./CompareSummary";
import { useAlignment } from "./useAlignment";
import { useCompareTraces } from "./useCompareTraces";
import "../trace/trace.css";
import "./compare.css";

const NO_NODES: TraceNode[] = [];

function tracePath(traceId: string): string {
  return `/traces/${encodeURIComponent(traceId)}`;
}

/** Another pair of traces starts a fresh view. */
export function ComparePage() {
  const { baseline = "", candidate = "" } = useParams();
  return <CompareView key={`${baseline}\n${candidate}`} baseline={baseline} candidate={candidate} />;
}

function CompareHeader({ baseline, candidate, scores }: { baseline: string; candidate: string; scores?: CompareScores }) {
  const navigate = useNavigate();
  const location = useLocation();
  // Opened from another page, back is where it came from; opened on its own, the dashboard.
  const back = () => (location.key === "default" ? navigate("/") : navigate(-1));
  return (
    <div className="trace-header">
      <button type="button" className="back-button" onClick={() => void back()}>
        ← 返回
      </button>
      <h1 className="trace-title">对比</h1>
      <div className="compare-ids">
        <button type="button" className="link-button" title={baseline} onClick={() => navigate(tracePath(baseline))}>
          基线 {baseline.slice(0, 12)}…
        </button>
        <span>→</span>
        <button type="button" className="link-button" title={candidate} onClick={() => navigate(tracePath(candidate))}>
          候选 {candidate.slice(0, 12)}…
        </button>
        <button type="button" className="config-button small" onClick={() => navigate(comparePath(candidate, baseline), { replace: true, state: scores && { scores: { baseline: scores.candidate, candidate: scores.baseline } } })}>
          交换
        </button>
      </div>
    </div>
  );
}

/** The scores handed over by the page the comparison was opened from, if any. */
function scoresOf(state: unknown): CompareScores | undefined {
  return recordOrNull<CompareScores>(memberOf(state, "scores")) ?? undefined;
}

function CompareBody({ before, after, scores }: { before: Trace; after: Trace; scores?: CompareScores }) {
  const left = before.nodes ?? NO_NODES;
  const right = after.nodes ?? NO_NODES;
  const alignment = useAlignment(left, right);
  return (
    <>
      <CompareSummary before={before} after={after} scores={scores} />
      <section className="trace-section">
        <h2 className="section-title">
          调用树对齐（{left.length} → {right.length} 节点）
        </h2>
        {alignment ? <AlignedTree alignment={alignment} left={left} right={right} /> : <PageLoading text="对齐中…" />}
      </section>
      <EventTypeTable before={before} after={after} />
    </>
  );
}

function CompareView({ baseline, candidate }: { baseline: string; candidate: string }) {
  const { load, retry } = useCompareTraces(baseline, candidate);
  const scores = scoresOf(useLocation().state);
  return (
    <div className="trace-page compare-page">
      <CompareHeader baseline={baseline} candidate={candidate} scores={scores} />
      {load.state === "loading" ? (
        <PageLoading text="加载 trace…" />
      ) : load.state === "failed" ? (
        <div className="page-error" role="alert">
          <h2 className="page-error-title">读取 trace 失败</h2>
          <p className="page-error-text">{load.error}</p>
          <button type="button" className="config-button secondary" onClick={retry}>
            重试
          </button>
        </div>
      ) : load.state === "missing" ? (
        <EmptyBox>{load.side} trace 不存在</EmptyBox>
      ) : (
        <CompareBody before={load.before} after={load.after} scores={scores} />
      )}
    </div>
  );
}
