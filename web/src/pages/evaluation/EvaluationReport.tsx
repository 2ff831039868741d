import type { EvalSession } from "../../api/evaluation";
import { recordOrNull } from "../common/shapes";
import { DetailItem, ReportBlock, TraceLink } from "../sessions/DetailParts";
import { formatScore } from "../sessions/sessionDisplay";
import { SessionStatus } from "../sessions/SessionStatus";
import {
  contentScores,
  EVAL_STATUS_LABELS,
  fillPercent,
  findingsOf,
  otherScores,
  severityColour,
  type Finding,
  type OtherScore,
} from "./evaluationDisplay";

function ScoreBreakdown({ dimensions }: { dimensions: Array<[string, unknown]> }) {
  return (
    <div className="score-breakdown">
      <h4>内容维度分数</h4>
      {dimensions.map(([name, value]) => (
        <div key={name} className="score-bar">
          <span className="score-label">{name}</span>
          <span className="score-track">
            <span className="score-fill" style={{ width: `${fillPercent(value)}%` }} />
          </span>
          <span className="score-num">{formatScore(value)}</span>
        </div>
      ))}
    </div>
  );
}

function NameValue({ name, value }: { name: string; value: string }) {
  return (
    <div className="other-entry">
      <span className="other-name">{name}</span>
      <span className="other-arrow">→</span>
      <span className="other-value">{value}</span>
    </div>
  );
}

function OtherScores({ scores }: { scores: OtherScore[] }) {
  return (
    <div className="other-scores">
      <h4>其他维度</h4>
      {scores.map((score) =>
        score.entries ? (
          <div key={score.name} className="other-group">
            <div className="other-group-name">{score.name}</div>
            {score.entries.map(([name, value]) => (
              <NameValue key={name} name={name} value={value} />
            ))}
          </div>
        ) : (
          <NameValue key={score.name} name={score.name} value={score.value} />
        ),
      )}
    </div>
  );
}

function Findings({ findings }: { findings: Finding[] }) {
  return (
    <div className="findings">
      <h4>问题清单（{findings.length}）</h4>
      {findings.map((finding, index) => (
        <div key={index} className={`finding-item severity-${finding.severity}`}>
          <span className="finding-dim" style={{ color: severityColour(finding.severity) }}>
            {finding.dimension}
          </span>
          <span className="finding-text">{finding.finding}</span>
        </div>
      ))}
    </div>
  );
}

export function EvaluationReport({ evaluation }: { evaluation: EvalSession }) {
  const scores = recordOrNull<Record<string, unknown>>(evaluation.scores);
  const overall = scores?.content_overall;
  const dimensions = contentScores(scores);
  const others = otherScores(scores);
  const findings = findingsOf(evaluation.findings);
  const report = evaluation.report_md;
  return (
    <div className="session-detail">
      <h3>评估报告 {evaluation.eval_id.slice(0, 8)}</h3>
      <div className="detail-grid">
        <DetailItem label="状态">
          <SessionStatus labels={EVAL_STATUS_LABELS} status={evaluation.status} />
        </DetailItem>
        <DetailItem label="内容总分">
          <span className={typeof overall === "number" ? "score-big" : undefined}>{formatScore(overall)}</span>
        </DetailItem>
      </div>
      {dimensions && <ScoreBreakdown dimensions={dimensions} />}
      {others.length > 0 && <OtherScores scores={others} />}
      {findings.length > 0 && <Findings findings={findings} />}
      <TraceLink traceId={evaluation.trace_id}>查看被评估 trace →</TraceLink>
      {typeof report === "string" && report !== "" && <ReportBlock summary="完整报告（Markdown）" text={report} />}
    </div>
  );
}
