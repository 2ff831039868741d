import type { TraceEvent } from "../../api/traces";
import { eventTypeCounts, formatChange } from "./compareSummary";

describe("changes as shown", () => {
  it.each([
    [3, 5, "count", "+2"],
    [5, 3, "count", "-2"],
    [4, 4, "count", "±0"],
    [1000, 2500, "seconds", "+1.5s"],
    [2500, 1000, "seconds", "-1.5s"],
    // A change too small for one decimal is no change, and never "-0.0s".
    [1000, 1020, "seconds", "±0.0s"],
    [1020, 1000, "seconds", "±0.0s"],
    [null, 1000, "seconds", "—"],
    [1000, undefined, "seconds", "—"],
  ] as const)("%s → %s (%s) is %s", (before, after, unit, text) => {
    expect(formatChange(before, after, unit)).toBe(text);
  });
});

describe("events per type", () => {
  const events = (...types: string[]): TraceEvent[] => types.map((type, sequence) => ({ sequence, type }));

  it("lists the baseline's types first, then those only the candidate has, with zero where a side has none", () => {
    expect(eventTypeCounts(events("llm", "tool", "llm", "error"), events("tool", "retry", "llm"))).toEqual([
      { type: "llm", before: 2, after: 1 },
      { type: "tool", before: 1, after: 1 },
      { type: "error", before: 1, after: 0 },
      { type: "retry", before: 0, after: 1 },
    ]);
  });

  it("takes a trace without events as none", () => {
    expect(eventTypeCounts(undefined, events("llm"))).toEqual([{ type: "llm", before: 0, after: 1 }]);
  });
});
