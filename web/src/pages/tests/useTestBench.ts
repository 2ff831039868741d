import { useCallback } from "react";
import { listTestAgents, listTests, type TestAgent, type TestRun } from "../../api/testBench";
import { orFallback } from "../common/requests";
import { memberOf, recordsOf } from "../common/shapes";
import { usePolledData } from "../common/usePolledData";

export const TESTS_PERIOD_MS = 5000;

export interface TestBenchData {
  tests: TestRun[];
  /** The stored agent versions a test can run against, in the server's order. */
  snapshotVersions: number[];
}

export async function loadTestBench(status: string): Promise<TestBenchData> {
  const [tests, agents] = await Promise.all([
    orFallback(listTests({ status, page: 1, page_size: 50 }).then((answer) => recordsOf<TestRun>(memberOf(answer, "tests"))), []),
    orFallback(listTestAgents().then((answer) => recordsOf<TestAgent>(memberOf(answer, "agents"))), []),
  ]);
  return {
    tests,
    snapshotVersions: agents
      .filter((agent) => agent.type === "snapshot" && typeof agent.version === "number")
      .map((agent) => agent.version),
  };
}

/** A new status filter reloads at once and starts a fresh period. */
export function useTestBench(status: string) {
  const load = useCallback(() => loadTestBench(status), [status]);
  return usePolledData(load, TESTS_PERIOD_MS);
}
