// The dataset page's reads. None of them fails: a failed or malformed answer is its empty form.
import { getGoldenRevision, listCases, listPromoteTasks } from "../../api/dataset";
import type { DatasetCase, GoldenRevision, PromoteTask } from "../../api/dataset";
import { orFallback } from "../common/requests";
import { memberOf, recordOrNull, recordsOf } from "../common/shapes";

export type Layer = "golden" | "growing";

export const REVIEW_PERIOD_MS = 5000;

export function loadCases(layer: Layer): Promise<DatasetCase[]> {
  return orFallback(
    listCases(layer).then((answer) => recordsOf<DatasetCase>(memberOf(answer, "cases"))),
    [],
  );
}

export interface GoldenData {
  cases: DatasetCase[];
  /** Null when the revision could not be read: the page then shows no revision bar. */
  revision: GoldenRevision | null;
}

/** The golden cases and the golden revision are read together. */
export async function loadGolden(): Promise<GoldenData> {
  const [cases, revision] = await Promise.all([
    loadCases("golden"),
    orFallback(getGoldenRevision().then((answer) => recordOrNull<GoldenRevision>(answer)), null),
  ]);
  return { cases, revision };
}

export const loadGrowing = () => loadCases("growing");

export function loadReviewTasks(): Promise<PromoteTask[]> {
  return orFallback(
    listPromoteTasks({ status: "needs_confirm", page: 1, page_size: 50 }).then((answer) =>
      recordsOf<PromoteTask>(memberOf(answer, "tasks")),
    ),
    [],
  );
}
