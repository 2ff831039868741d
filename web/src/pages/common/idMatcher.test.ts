import { matchIds, pastedId, targetOf, type IdEntry } from "./idMatcher";

const ENTRIES: IdEntry[] = [
  { kind: "trace", id: "7f3a9c10-aaaa-4bbb-8ccc-000000000001", status: "done" },
  { kind: "trace", id: "7f3a0000-dddd-4eee-8fff-000000000002", status: "failed" },
  { kind: "test", id: "7f3a9c10-1111-4222-8333-000000000003", status: "failed", traceId: "7f3a0000-dddd-4eee-8fff-000000000002" },
  { kind: "evaluation", id: "E1b2c3d4-0000-4000-8000-000000000004", status: "done" },
  { kind: "evolution", id: "abcdef12-0000-4000-8000-000000000005", status: "pending_review" },
  // The same trace again, named by another list.
  { kind: "trace", id: "7f3a9c10-aaaa-4bbb-8ccc-000000000001", detail: "被评估 trace" },
  // A test whose id is another record's whole id.
  { kind: "test", id: "abcdef12", status: "done" },
];

const found = (text: string) => matchIds(text, ENTRIES).map((match) => `${match.kind}:${match.id.slice(0, 8)}${match.exact ? "!" : ""}`);

describe("matching pasted ids", () => {
  it.each([
    ["a whole id", "7f3a9c10-aaaa-4bbb-8ccc-000000000001", ["trace:7f3a9c10!"]],
    ["a prefix, every kind in kind order, each record once", "7f3a", ["trace:7f3a9c10", "trace:7f3a0000", "test:7f3a9c10"]],
    ["a longer prefix narrows it", "7f3a9c10-1", ["test:7f3a9c10"]],
    ["any case", "e1B2C3", ["evaluation:E1b2c3d4"]],
    ["a whole id before the ids it begins", "abcdef12", ["test:abcdef12!", "evolution:abcdef12"]],
    ["white space and quotes around it", '  "abcdef12-0000-4000-8000-000000000005"\n', ["evolution:abcdef12!"]],
    ["a pasted route", "#/traces/7f3a0000-dddd-4eee-8fff-000000000002", ["trace:7f3a0000!"]],
    ["too short a prefix", "7f", []],
    ["nothing", "   ", []],
  ])("%s", (_, text, expected) => {
    expect(found(text)).toEqual(expected);
  });

  it("offers an unlisted id of an id's shape as a trace to try, and nothing else as such", () => {
    expect(matchIds("0c0ffee0-1234-4321-8000-00000000beef", ENTRIES)).toEqual([
      { kind: "trace", id: "0c0ffee0-1234-4321-8000-00000000beef", exact: true, guessed: true },
    ]);
    expect(matchIds("zzz", ENTRIES)).toEqual([]);
    expect(matchIds("not an id at all", ENTRIES)).toEqual([]);
    expect(matchIds("..%2F..%2Fauth%2Flogout", ENTRIES)).toEqual([]);
  });

  it("offers at most eight records", () => {
    const many: IdEntry[] = Array.from({ length: 20 }, (_, i) => ({ kind: "trace", id: `run-${String(i).padStart(4, "0")}` }));
    expect(matchIds("run-", many)).toHaveLength(8);
  });

  it.each([
    ["https://example.invalid/#/traces/abc-123", "abc-123"],
    ["'abc'", "abc"],
    ["`abc`  ", "abc"],
  ])("the id in %j is %j", (text, id) => {
    expect(pastedId(text)).toBe(id);
  });
});

describe("where a record opens", () => {
  it.each<[IdEntry, ReturnType<typeof targetOf>]>([
    [{ kind: "trace", id: "t 1" }, { path: "/traces/t%201" }],
    [{ kind: "test", id: "x", traceId: "t-2" }, { path: "/traces/t-2" }],
    [{ kind: "test", id: "x" }, { path: "/tests", state: { open: "x" } }],
    [{ kind: "evaluation", id: "e" }, { path: "/evaluation", state: { open: "e" } }],
    [{ kind: "evolution", id: "s" }, { path: "/evolve", state: { open: "s" } }],
  ])("%j opens %j", (entry, target) => {
    expect(targetOf(entry)).toEqual(target);
  });
});
