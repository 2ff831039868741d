import { useEffect, useState } from "react";
import type { TraceNode } from "../../api/traces";
import { startAlignment, type Alignment } from "./alignTrees";

/** Steps per slice: a few milliseconds, so that painting and input go on between slices. */
const SLICE = 40_000;

/** The alignment of the two trees, worked out a slice per task; null until it is complete. */
export function useAlignment(left: readonly TraceNode[], right: readonly TraceNode[]): Alignment | null {
  const [done, setDone] = useState<{ left: readonly TraceNode[]; right: readonly TraceNode[]; alignment: Alignment } | null>(null);

  useEffect(() => {
    const job = startAlignment(left, right);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const slice = () => {
      const alignment = job.step(SLICE);
      if (alignment) setDone({ left, right, alignment });
      else timer = setTimeout(slice, 0);
    };
    // The first slice waits too, so that what is known already (the summary) is painted first.
    timer = setTimeout(slice, 0);
    return () => clearTimeout(timer);
  }, [left, right]);

  return done && done.left === left && done.right === right ? done.alignment : null;
}
