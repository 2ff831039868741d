import { matchIds, type IdEntry } from "../common/idMatcher";
import { otherTraces } from "./otherTraces";

const CATALOG: IdEntry[] = [
  { kind: "trace", id: "trace-aaa-0001", status: "done" },
  { kind: "trace", id: "trace-aaa-0002", status: "failed" },
  { kind: "test", id: "test-aaa-0001", traceId: "trace-aaa-0002" },
  { kind: "test", id: "trace-aaa-test", traceId: "trace-bbb-0009" },
  { kind: "test", id: "trace-aaa-notrace" },
  { kind: "test", id: "trace-aaa-0003", traceId: "trace-aaa-0001" },
  { kind: "evaluation", id: "trace-aaa-eval" },
];

describe("traces offered to compare with", () => {
  it.each([
    ["a prefix: every other trace, tests by their trace, nothing without one", "trace-aaa", "trace-aaa-0001", ["trace-aaa-0002", "trace-bbb-0009"]],
    ["the open trace is not offered", "trace-aaa-0001", "trace-aaa-0001", []],
    ["a test whose trace is already offered adds nothing", "trace-aaa-000", "x", ["trace-aaa-0001", "trace-aaa-0002"]],
    ["a test id leads to its trace", "test-aaa", "trace-aaa-0001", ["trace-aaa-0002"]],
    ["an unknown id of a trace's shape is offered to try", "trace-zzz-0404", "trace-aaa-0001", ["trace-zzz-0404"]],
  ])("%s", (_, text, open, offered) => {
    expect(otherTraces(matchIds(text, CATALOG), open).map((match) => match.id)).toEqual(offered);
  });

  it("keeps every match a trace, so that opening it leads to a trace", () => {
    expect(otherTraces(matchIds("test-aaa", CATALOG), "x")).toEqual([
      expect.objectContaining({ kind: "trace", id: "trace-aaa-0002", detail: "测试 test-aaa-000" }),
    ]);
  });
});
