import { getFailureStats, getSkillStats, getStatsOverview, listActiveRuns } from "../../api/stats";
import type { ActiveRun, FailureStat, SkillStat, StatsOverview } from "../../api/stats";
import { orFallback } from "../common/requests";
import { usePolledData } from "../common/usePolledData";

export const MONITOR_PERIOD_MS = 5000;

export interface MonitorData {
  overview: StatsOverview | null;
  skills: SkillStat[];
  failures: FailureStat[];
  runs: ActiveRun[];
}

/** The four reads go out together; each one that fails shows as its empty form on its own. */
export async function loadMonitorData(): Promise<MonitorData> {
  const [overview, skills, failures, runs] = await Promise.all([
    orFallback<StatsOverview | null>(getStatsOverview(), null),
    orFallback(getSkillStats(15), []),
    orFallback(getFailureStats(8), []),
    orFallback(listActiveRuns(), []),
  ]);
  return { overview, skills, failures, runs };
}

/** Undefined until the first load has finished. */
export function useMonitorData(): MonitorData | undefined {
  return usePolledData(loadMonitorData, MONITOR_PERIOD_MS).data;
}
