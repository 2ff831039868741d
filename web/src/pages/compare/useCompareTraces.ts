import { useEffect, useState } from "react";
import type { Trace } from "../../api/traces";
import { loadTrace } from "../trace/useTraceView";

export type CompareLoad =
  | { state: "loading" }
  | { state: "failed"; error: string }
  /** The server answered, but not with a trace: the side it is missing on. */
  | { state: "missing"; side: "基线" | "候选" }
  | { state: "ready"; before: Trace; after: Trace };

function failureText(failure: unknown): string {
  return failure instanceof Error && failure.message ? failure.message : "读取 trace 失败";
}

/**
 * Reads both traces once, side by side. A run that still goes on is compared as it stands: the
 * view is for finished runs, so nothing is followed live.
 */
export function useCompareTraces(baseline: string, candidate: string): { load: CompareLoad; retry(): void } {
  const [load, setLoad] = useState<CompareLoad>({ state: "loading" });
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let current = true;
    setLoad({ state: "loading" });
    Promise.all([loadTrace(baseline), loadTrace(candidate)]).then(
      ([before, after]) => {
        if (!current) return;
        if (!before) setLoad({ state: "missing", side: "基线" });
        else if (!after) setLoad({ state: "missing", side: "候选" });
        else setLoad({ state: "ready", before, after });
      },
      (failure: unknown) => current && setLoad({ state: "failed", error: failureText(failure) }),
    );
    return () => {
      current = false;
    };
  }, [baseline, candidate, attempt]);

  return { load, retry: () => setAttempt((count) => count + 1) };
}
