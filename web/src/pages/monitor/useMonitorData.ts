import { getFailureStats, getSkillStats, getStatsOverview, listActiveRuns } from "../../api/stats";
import type { ActiveRun, FailureStat, SkillStat, StatsOverview } from "../../api/stats";
import { orFallback } from "../common/requests";
import { recordOrNull, recordsOf, stringsOf } from "../common/shapes";
import { usePolledData } from "../common/usePolledData";

export const MONITOR_PERIOD_MS = 5000;

export interface MonitorData {
  overview: StatsOverview | null;
  skills: SkillStat[];
  failures: FailureStat[];
  runs: ActiveRun[];
}

/** A pattern whose samples are missing offers no link. */
function failurePatterns(answer: unknown): FailureStat[] {
  return recordsOf<FailureStat>(answer).map((failure) => ({ ...failure, sample_trace_ids: stringsOf(failure.sample_trace_ids) }));
}

/** A run that came without its trace id is listed, but cannot be opened. */
function activeRuns(answer: unknown): ActiveRun[] {
  return recordsOf<ActiveRun>(answer).map((run) => ({ ...run, trace_id: typeof run.trace_id === "string" ? run.trace_id : "" }));
}

/** The four reads go out together; each one that fails shows as its empty form on its own. */
export async function loadMonitorData(): Promise<MonitorData> {
  const [overview, skills, failures, runs] = await Promise.all([
    orFallback(getStatsOverview().then(recordOrNull<StatsOverview>), null),
    orFallback(getSkillStats(15).then(recordsOf<SkillStat>), []),
    orFallback(getFailureStats(8).then(failurePatterns), []),
    orFallback(listActiveRuns().then(activeRuns), []),
  ]);
  return { overview, skills, failures, runs };
}

/** Undefined until the first load has finished. */
export function useMonitorData(): MonitorData | undefined {
  return usePolledData(loadMonitorData, MONITOR_PERIOD_MS).data;
}
