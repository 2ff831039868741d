import { listEvaluations, startEvaluation, type EvalSession } from "../../api/evaluation";
import { listTraces, type TraceListItem } from "../../api/traces";
import { orFallback } from "../common/requests";
import { shortId } from "../common/format";
import { memberOf } from "../common/shapes";
import { formatScore, shortTrace, statusLabel } from "../sessions/sessionDisplay";
import { EVAL_STATUS_LABELS } from "./evaluationDisplay";
import { entriesOf, type SessionLists, type SessionSource } from "../sessions/sessionSource";

/** The history and every trace as a start choice, whatever its status. */
export async function loadEvaluations(): Promise<SessionLists<EvalSession>> {
  const [sessions, traces] = await Promise.all([
    orFallback(listEvaluations(30).then((answer) => memberOf(answer, "sessions")), []),
    orFallback(listTraces({ limit: 50 }), []),
  ]);
  return {
    sessions: entriesOf<EvalSession>(sessions, "eval_id"),
    choices: entriesOf<TraceListItem>(traces, "trace_id").map((trace) => ({
      key: trace.trace_id,
      traceId: trace.trace_id,
      status: String(trace.status),
    })),
  };
}

export const evaluationSource: SessionSource<EvalSession> = {
  load: loadEvaluations,
  idOf: (evaluation) => evaluation.eval_id,
  traceIdsOf: (evaluation) => [evaluation.trace_id],
  statusLabels: EVAL_STATUS_LABELS,
  start: async (traceId) => memberOf(await startEvaluation(traceId), "eval_id"),
  streamPath: (id) => `/api/eval-agent/sessions/${id}/stream`,
  path: "/evaluation",
  ending: (evaluation) => ({
    title: `评估${statusLabel(EVAL_STATUS_LABELS, evaluation.status)}`,
    body:
      `评估 ${shortId(evaluation.eval_id, 8)} · trace ${shortTrace(evaluation.trace_id)}` +
      (evaluation.status === "done" ? `\n内容总分 ${formatScore(evaluation.scores?.content_overall)}` : ""),
  }),
  startedText: "评估已启动：",
  startFailedText: "启动评估失败",
};
