import type { EvalSession } from "../../api/evaluation";
import { SessionFrame, type SessionFrameTexts } from "../sessions/SessionFrame";
import { shortTrace } from "../sessions/sessionDisplay";
import { SessionStatus } from "../sessions/SessionStatus";
import { useSessionFrame } from "../sessions/useSessionFrame";
import { EVAL_STATUS_LABELS } from "./evaluationDisplay";
import { EvaluationReport } from "./EvaluationReport";
import { evaluationSource } from "./evaluationSource";
import "./evaluation.css";

const TEXTS: SessionFrameTexts = {
  title: "评估",
  desc: "对 trace 跑 LLM-judge 评估（内容维度 + subagent 维度打分）",
  listTitle: "历史评估",
  emptyText: "暂无评估记录",
  startTitle: "启动新评估",
  startPlaceholder: "选择 trace…",
  startButton: "启动评估",
};

const badge = (evaluation: EvalSession) => <SessionStatus labels={EVAL_STATUS_LABELS} status={evaluation.status} />;
const meta = (evaluation: EvalSession) => shortTrace(evaluation.trace_id);
const detail = (evaluation: EvalSession) => <EvaluationReport evaluation={evaluation} />;

export function EvaluationPage() {
  const frame = useSessionFrame(evaluationSource);
  return <SessionFrame texts={TEXTS} source={evaluationSource} frame={frame} badge={badge} meta={meta} detail={detail} />;
}
