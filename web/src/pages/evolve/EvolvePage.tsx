import type { EvolveSession } from "../../api/evolve";
import { SessionFrame, type SessionFrameTexts } from "../sessions/SessionFrame";
import { formatScore } from "../sessions/sessionDisplay";
import { SessionStatus } from "../sessions/SessionStatus";
import { useSessionFrame } from "../sessions/useSessionFrame";
import { EvolveDetail } from "./EvolveDetail";
import { EVOLVE_STATUS_LABELS } from "./evolveDisplay";
import { evolveSource } from "./evolveSource";
import "./evolve.css";

const TEXTS: SessionFrameTexts = {
  title: "进化",
  desc: "基于评估结果进化 Agent（选已评估 trace → 启动 → 审查 → 发布）",
  listTitle: "历史会话",
  emptyText: "暂无进化记录",
  startTitle: "启动新进化",
  startPlaceholder: "选择已评估的 trace…",
  startButton: "启动进化",
};

const badge = (session: EvolveSession) => <SessionStatus labels={EVOLVE_STATUS_LABELS} status={session.status} />;
const meta = (session: EvolveSession) => (
  <>
    <span>基线 {formatScore(session.baseline_score)}</span>
    <span>候选 {formatScore(session.candidate_score)}</span>
  </>
);

export function EvolvePage() {
  const frame = useSessionFrame(evolveSource);
  const detail = (session: EvolveSession) => <EvolveDetail session={session} onChanged={frame.reload} />;
  return <SessionFrame texts={TEXTS} source={evolveSource} frame={frame} badge={badge} meta={meta} detail={detail} />;
}
