import { listEvaluations } from "../../api/evaluation";
import { listEvolveSessions } from "../../api/evolve";
import { listTests } from "../../api/testBench";
import { listTraces } from "../../api/traces";
import { orFallback } from "./requests";
import { memberOf, recordsOf } from "./shapes";
import type { IdEntry } from "./idMatcher";

type Row = Record<string, unknown>;
const rows = (list: unknown) => recordsOf<Row>(list);

const text = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);

const shortTrace = (value: unknown): string | undefined => {
  const id = text(value);
  return id && `trace ${id.slice(0, 12)}…`;
};

/**
 * Every id the id search can open, from the lists the pages read: the recent traces, tests,
 * evaluations and evolution sessions, and the traces those name. A list that cannot be read
 * is left out without a message.
 */
export async function loadIdCatalog(): Promise<IdEntry[]> {
  const [traces, tests, evaluations, sessions] = await Promise.all([
    orFallback(listTraces({ limit: 50 }), []),
    orFallback(listTests({ status: "全部", page: 1, page_size: 50 }).then((answer) => memberOf(answer, "tests")), []),
    orFallback(listEvaluations(30).then((answer) => memberOf(answer, "sessions")), []),
    orFallback(listEvolveSessions(30).then((answer) => memberOf(answer, "sessions")), []),
  ]);
  const entries: IdEntry[] = [];
  const add = (entry: Omit<IdEntry, "id">, id: unknown) => {
    const own = text(id);
    if (own) entries.push({ ...entry, id: own });
  };
  for (const trace of rows(traces)) add({ kind: "trace", status: text(trace.status) }, trace.trace_id);
  for (const test of rows(tests)) {
    add({ kind: "test", status: text(test.status), detail: text(test.case_id), traceId: text(test.trace_id) }, test.test_id);
    add({ kind: "trace", detail: `测试 ${text(test.case_id) ?? ""}`.trim() }, test.trace_id);
  }
  for (const evaluation of rows(evaluations)) {
    add({ kind: "evaluation", status: text(evaluation.status), detail: shortTrace(evaluation.trace_id) }, evaluation.eval_id);
    add({ kind: "trace", detail: "被评估 trace" }, evaluation.trace_id);
  }
  for (const session of rows(sessions)) {
    add({ kind: "evolution", status: text(session.status) }, session.session_id);
    add({ kind: "trace", detail: "进化基线 trace" }, session.baseline_trace);
    add({ kind: "trace", detail: "进化候选 trace" }, session.candidate_trace);
  }
  return entries;
}
