import { filterRows, nextSort, sortRows, statusChips, textMatches, timeValue, type SortDirection, type SortValue } from "./listView";

interface Row {
  name: string;
  value: SortValue;
}

const names = (rows: Row[]) => rows.map((row) => row.name).join(" ");

describe("sorting a column", () => {
  it.each<[string, SortValue[], SortDirection, string]>([
    ["numbers by size, not as text", [10, 9, 100, 2.5], "asc", "d b a c"],
    ["numbers turned round", [10, 9, 100, 2.5], "desc", "c a b d"],
    ["negative and zero", [0, -3, 7], "asc", "b a c"],
    ["texts with numbers in them read as numbers", ["case-10", "case-2", "case-1"], "asc", "c b a"],
    ["texts ignore case", ["beta", "Alpha", "alpha2"], "asc", "b c a"],
    ["Chinese titles in reading order", ["长篇", "短篇", "长篇"], "asc", "b a c"],
    ["equal values keep their order rising", ["x", "y", "x", "y"], "asc", "a c b d"],
    ["equal values keep their order falling", ["x", "y", "x", "y"], "desc", "b d a c"],
    ["missing values last rising", [null, 3, "", 1, undefined], "asc", "d b a c e"],
    ["missing values last falling too", [null, 3, "", 1, undefined], "desc", "b d a c e"],
    ["a number that is no number counts as missing", [Number.NaN, 1], "desc", "b a"],
    ["numbers before texts in a mixed column", ["n/a", 5, 2], "asc", "c b a"],
    ["nothing to sort", [], "asc", ""],
  ])("%s", (_, values, direction, expected) => {
    const rows = values.map((value, index) => ({ name: String.fromCharCode(97 + index), value }));
    const before = names(rows);
    expect(names(sortRows(rows, (row) => row.value, direction))).toBe(expected);
    expect(names(rows)).toBe(before);
  });

  it("sorts times by the moment, whatever zone they were written in", () => {
    const rows: Row[] = [
      // Reads as the latest, is the earliest.
      { name: "zoned", value: timeValue("2026-03-15T09:00:00+08:00") },
      { name: "early", value: timeValue("2026-03-15T01:30:00Z") },
      { name: "none", value: timeValue(null) },
      { name: "bad", value: timeValue("soon") },
      { name: "middle", value: timeValue("2026-03-15T01:45:00Z") },
    ];
    expect(names(sortRows(rows, (row) => row.value, "asc"))).toBe("zoned early middle none bad");
    expect(names(sortRows(rows, (row) => row.value, "desc"))).toBe("middle early zoned none bad");
  });

  it.each<[string, Parameters<typeof nextSort>[0], string, ReturnType<typeof nextSort>]>([
    ["first click rises", null, "title", { column: "title", direction: "asc" }],
    ["a second click falls", { column: "title", direction: "asc" }, "title", { column: "title", direction: "desc" }],
    ["a third click rises again", { column: "title", direction: "desc" }, "title", { column: "title", direction: "asc" }],
    ["another column starts rising", { column: "title", direction: "desc" }, "created", { column: "created", direction: "asc" }],
  ])("%s", (_, current, column, expected) => {
    expect(nextSort(current, column)).toEqual(expected);
  });
});

describe("matching text", () => {
  const id = "7f3a9c10-aaaa-4bbb-8ccc-000000000001";
  it.each<[string, SortValue[], string, boolean]>([
    ["a prefix", [id], "7f3a", true],
    ["a piece from the middle", [id], "4bbb-8c", true],
    ["any case", [id], "7F3A9C", true],
    ["spaces around a pasted id", [id], `  ${id}\n`, true],
    ["another id", [id], "7f3b", false],
    ["any of several texts", [null, "短篇小说", id], "小说", true],
    ["a number's digits", [0.85], "85", true],
    ["missing texts never match", [null, undefined, ""], "null", false],
    ["an empty query matches all", [], "  ", true],
  ])("%s", (_, texts, query, expected) => {
    expect(textMatches(texts, query)).toBe(expected);
  });
});

describe("status chips and the filter they drive", () => {
  interface Entry {
    id: string;
    status: string;
    trace: string | null;
  }
  const ENTRIES: Entry[] = [
    { id: "e1", status: "running", trace: "aa11bb22" },
    { id: "e2", status: "failed", trace: "aa11cc33" },
    { id: "e3", status: "done", trace: "dd44ee55" },
    { id: "e4", status: "failed", trace: null },
    { id: "e5", status: "paused", trace: "ff66aa11" },
    { id: "e6", status: "done", trace: "aa11ff00" },
  ];
  const statusOf = (entry: Entry) => entry.status;
  const KNOWN = ["running", "done", "failed", "published"];

  it.each<[string, Entry[], string[], Array<[string, number]>]>([
    ["known statuses in table order, then others as met", ENTRIES, [], [["running", 1], ["done", 2], ["failed", 2], ["paused", 1]]],
    ["a chosen status keeps its chip at 0", ENTRIES, ["published"], [["running", 1], ["done", 2], ["failed", 2], ["published", 0], ["paused", 1]]],
    ["an empty list has no chips", [], [], []],
  ])("%s", (_, rows, chosen, expected) => {
    const chips = statusChips(rows, statusOf, KNOWN, new Set(chosen));
    expect(chips.map((chip) => [chip.status, chip.count])).toEqual(expected);
  });

  it.each<[string, string[], string, string[]]>([
    ["nothing chosen shows all", [], "", ["e1", "e2", "e3", "e4", "e5", "e6"]],
    ["one status", ["failed"], "", ["e2", "e4"]],
    ["two statuses", ["failed", "done"], "", ["e2", "e3", "e4", "e6"]],
    ["a trace id prefix", [], "dd44", ["e3"]],
    ["a piece that begins some ids and sits inside another", [], "aa11", ["e1", "e2", "e5", "e6"]],
    ["a piece only inside", [], "66aa", ["e5"]],
    ["status and text together, any case", ["done"], "AA11", ["e6"]],
    ["nothing matches", ["running"], "dd44", []],
    ["a status no entry has", ["published"], "", []],
  ])("%s", (_, chosen, query, expected) => {
    const shown = filterRows(ENTRIES, new Set(chosen), statusOf, query, (entry) => [entry.trace]);
    expect(shown.map((entry) => entry.id)).toEqual(expected);
  });
});
