import { listEvaluatedTraces, type EvaluatedTrace } from "../../api/evaluation";
import { listEvolveSessions, startEvolve, type EvolveSession } from "../../api/evolve";
import { orFallback } from "../common/requests";
import { shortId } from "../common/format";
import { memberOf } from "../common/shapes";
import { formatScore, statusLabel } from "../sessions/sessionDisplay";
import { EVOLVE_STATUS_LABELS } from "./evolveDisplay";
import { entriesOf, type SessionLists, type SessionSource } from "../sessions/sessionSource";

/** The history and the evaluated traces, once per evaluation, as start choices. */
export async function loadEvolution(): Promise<SessionLists<EvolveSession>> {
  const [sessions, traces] = await Promise.all([
    orFallback(listEvolveSessions(30).then((answer) => memberOf(answer, "sessions")), []),
    orFallback(listEvaluatedTraces(50).then((answer) => memberOf(answer, "traces")), []),
  ]);
  return {
    sessions: entriesOf<EvolveSession>(sessions, "session_id"),
    choices: entriesOf<EvaluatedTrace>(traces, "trace_id").map((trace, index) => ({
      key: `${index}:${trace.eval_id}`,
      traceId: trace.trace_id,
      status: String(trace.status),
    })),
  };
}

export const evolveSource: SessionSource<EvolveSession> = {
  load: loadEvolution,
  idOf: (session) => session.session_id,
  traceIdsOf: (session) => [session.baseline_trace, session.candidate_trace],
  statusLabels: EVOLVE_STATUS_LABELS,
  start: async (traceId) => memberOf(await startEvolve(traceId), "session_id"),
  streamPath: (id) => `/api/evolve/sessions/${id}/stream`,
  path: "/evolve",
  ending: (session) => ({
    title: `进化${statusLabel(EVOLVE_STATUS_LABELS, session.status)}`,
    body:
      `进化 ${shortId(session.session_id, 8)}` +
      (session.status === "pending_review"
        ? `\n基线 ${formatScore(session.baseline_score)} → 候选 ${formatScore(session.candidate_score)}`
        : ""),
  }),
  startedText: "进化已启动：",
  startFailedText: "启动进化失败",
};
