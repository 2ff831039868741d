import { useNavigate } from "react-router";
import type { EvolveSession } from "../../api/evolve";
import { comparePath } from "../compare/comparePath";
import { identifierOf } from "../common/shapes";
import { DetailItem, ReportBlock, TraceLink } from "../sessions/DetailParts";
import { formatScore } from "../sessions/sessionDisplay";
import { SessionStatus } from "../sessions/SessionStatus";
import { EVOLVE_STATUS_LABELS, formatPhase, scoreDelta } from "./evolveDisplay";
import { ReviewActions } from "./ReviewActions";

export function EvolveDetail({ session, onChanged }: { session: EvolveSession; onChanged: () => Promise<void> }) {
  const delta = scoreDelta(session.baseline_score, session.candidate_score);
  const baseline = identifierOf(session.baseline_trace);
  const candidate = identifierOf(session.candidate_trace);
  const { report } = session;
  const navigate = useNavigate();
  return (
    <div className="session-detail">
      <h3>会话 {session.session_id.slice(0, 8)}</h3>
      <div className="detail-grid">
        <DetailItem label="状态">
          <SessionStatus labels={EVOLVE_STATUS_LABELS} status={session.status} />
        </DetailItem>
        <DetailItem label="阶段">{formatPhase(session.phase)}</DetailItem>
        <DetailItem label="基线分">{formatScore(session.baseline_score)}</DetailItem>
        <DetailItem label="候选分">
          <span>
            {formatScore(session.candidate_score)}
            {delta && (
              <span className="score-delta" style={{ color: delta.colour }}>
                {delta.text}
              </span>
            )}
          </span>
        </DetailItem>
      </div>
      {(baseline || candidate) && (
        <div className="detail-links">
          <TraceLink traceId={baseline}>查看基线 trace →</TraceLink>
          <TraceLink traceId={candidate}>查看候选 trace →</TraceLink>
          {baseline && candidate && (
            <button type="button" className="link-button" onClick={() => navigate(comparePath(baseline, candidate), { state: { scores: { baseline: session.baseline_score, candidate: session.candidate_score } } })}>
              对比基线与候选
            </button>
          )}
        </div>
      )}
      {session.status === "pending_review" && (
        <ReviewActions key={session.session_id} sessionId={session.session_id} onChanged={onChanged} />
      )}
      {report != null && <ReportBlock summary="进化报告" text={JSON.stringify(report, null, 2)} />}
    </div>
  );
}
