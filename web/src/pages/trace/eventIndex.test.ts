import type { TraceEvent } from "../../api/traces";
import { EventIndex, matchPieces, searchPattern, stepMatch, type EventListView } from "./eventIndex";

const ev = (sequence: number, type: string, fields: Partial<TraceEvent> = {}): TraceEvent => ({ sequence, type, ...fields });

const HELD = [
  ev(0, "agent_start", { agent_name: "Writer" }),
  ev(1, "tool_call", { agent_name: "writer", tool_name: "web_search" }),
  ev(2, "llm_call", { agent_name: "planner" }),
  ev(3, "tool_call", { agent_name: "planner", tool_name: "write_file" }),
  ev(4, "tool_error", { agent_name: "planner", tool_name: "write_file", error: "磁盘已满 (disk full)" }),
];
const NONE = new Set<string>();
const only = (...types: string[]) => new Set(types);

const shown = (view: EventListView) => view.rows.slice(0, view.rowCount).map((p) => view.event(p).sequence);
const matched = (view: EventListView) => view.matches.slice(0, view.matchCount).map((p) => view.event(p).sequence);

describe("filter and search", () => {
  it("counts every type in the order it first appeared, whatever the filter", () => {
    const view = new EventIndex().update(HELD, [], only("llm_call"), "");
    expect([...view.counts]).toEqual([["agent_start", 1], ["tool_call", 2], ["llm_call", 1], ["tool_error", 1]]);
    expect(view.total).toBe(5);
  });

  it.each([
    ["no filter and no search", NONE, "", [0, 1, 2, 3, 4], []],
    ["one type", only("tool_call"), "", [1, 3], []],
    ["two types", only("tool_call", "tool_error"), "", [1, 3, 4], []],
    ["a search over agent names, any case", NONE, "WRITER", [0, 1, 2, 3, 4], [0, 1]],
    ["a search over tool names", NONE, "write_", [0, 1, 2, 3, 4], [3, 4]],
    ["a search over errors", NONE, "磁盘", [0, 1, 2, 3, 4], [4]],
    ["a search within the filter", only("tool_call"), "write_file", [1, 3], [3]],
    ["a search that finds nothing", NONE, "nothing", [0, 1, 2, 3, 4], []],
    ["a search of spaces is no search", NONE, "   ", [0, 1, 2, 3, 4], []],
    ["a search for regex characters is taken literally", NONE, "(disk", [0, 1, 2, 3, 4], [4]],
    ["the type itself is not searched", NONE, "llm_call", [0, 1, 2, 3, 4], []],
  ])("%s", (_, types, text, rows, matches) => {
    const view = new EventIndex().update(HELD, [], types, text);
    expect(shown(view)).toEqual(rows);
    expect(matched(view)).toEqual(matches);
  });

  it("takes live events as they append, filtered and searched like the loaded ones", () => {
    const index = new EventIndex();
    const types = only("tool_call");
    const live = [ev(5, "tool_call", { tool_name: "web_search" })];
    index.update(HELD, [], types, "search");
    const view = index.update(HELD, live, types, "search");
    expect(shown(view)).toEqual([1, 3, 5]);
    expect(matched(view)).toEqual([1, 5]);
    const more = index.update(HELD, [...live, ev(6, "llm_call"), ev(7, "tool_call")], types, "search");
    expect([shown(more), matched(more), more.counts.get("tool_call")]).toEqual([[1, 3, 5, 7], [1, 5], 4]);
    // What an earlier moment showed stays as it was.
    expect(shown(view)).toEqual([1, 3, 5]);
  });

  it("starts afresh when the trace is read again", () => {
    const index = new EventIndex();
    index.update(HELD, [ev(5, "tool_call"), ev(6, "tool_call")], NONE, "");
    const reloaded = [...HELD, ev(5, "tool_call")];
    const view = index.update(reloaded, [ev(6, "tool_call")], NONE, "");
    expect(shown(view)).toEqual([0, 1, 2, 3, 4, 5, 6]);
    expect(view.counts.get("tool_call")).toBe(4);
  });
});

describe("highlight", () => {
  it.each([
    ["Writer wrote for the writer", "writer", [["Writer", true], [" wrote for the ", false], ["writer", true]]],
    ["web_search", "", [["web_search", false]]],
    ["磁盘已满", "已", [["磁盘", false], ["已", true], ["满", false]]],
    ["a.b", ".", [["a", false], [".", true], ["b", false]]],
  ])("%j searched for %j", (text, search, pieces) => {
    expect(matchPieces(text, searchPattern(search)).map((piece) => [piece.text, piece.match])).toEqual(pieces);
  });
});

describe("next and previous match", () => {
  const matches = [3, 8, 20];
  it.each([
    ["from no cursor forward", -1, 1, 3],
    ["from no cursor backward", -1, -1, 20],
    ["from a match forward", 3, 1, 8],
    ["from between matches forward", 10, 1, 20],
    ["from between matches backward", 10, -1, 8],
    ["past the last wraps to the first", 20, 1, 3],
    ["before the first wraps to the last", 3, -1, 20],
    ["from beyond every match forward", 30, 1, 3],
  ] as const)("%s", (_, from, step, to) => {
    expect(stepMatch(matches, matches.length, from, step)).toBe(to);
  });

  it("counts only the matches of its moment and finds none in an empty list", () => {
    expect(stepMatch([3, 8, 20], 2, 8, 1)).toBe(3);
    expect(stepMatch([], 0, 5, 1)).toBe(-1);
  });
});
