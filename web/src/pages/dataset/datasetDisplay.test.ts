import { acceptDecision, freshForm, keepInput, type AcceptForm } from "./acceptForm";
import { answeredId, scoreText, scoreTier, taskStatusLabel, verdictLabel } from "./datasetDisplay";

it.each([
  [0.95, "high", "0.95"],
  [0.8, "high", "0.80"],
  [0.7999, "mid", "0.80"],
  [0.4, "mid", "0.40"],
  [0.3999, "low", "0.40"],
  [0, "low", "0.00"],
  [null, "none", "未评"],
  [undefined, "none", "未评"],
  ["0.9", "none", "未评"],
  [Number.NaN, "none", "未评"],
])("a score of %j is in the %s tier and reads %s", (score, tier, text) => {
  expect(scoreTier(score)).toBe(tier);
  expect(scoreText(score)).toBe(text);
});

it.each([
  ["auto_promote", "自动推荐"],
  ["needs_human", "需人工"],
  ["auto_reject", "自动拒绝"],
  ["", "—"],
  [null, "—"],
  [undefined, "—"],
  ["escalated", "escalated"],
  ["toString", "toString"],
])("the verdict %j reads %s", (verdict, label) => {
  expect(verdictLabel(verdict)).toBe(label);
});

it.each([
  ["pending", "待 judge"],
  ["judging", "评判中"],
  ["needs_confirm", "待确认"],
  ["rejected", "已拒绝"],
  ["promoted", "已入库"],
  ["archived", "archived"],
  ["constructor", "constructor"],
])("the task status %s reads %s", (status, label) => {
  expect(taskStatusLabel(status)).toBe(label);
});

it.each([
  ["abcdef0123456789", "abcdef012345"],
  ["short", "short"],
  ["", "?"],
  [undefined, "?"],
  [42, "?"],
])("an answered id %j is shown as %s", (id, text) => {
  expect(answeredId(id, 12)).toBe(text);
});

describe("the accept decision", () => {
  const form = (part: Partial<AcceptForm>): AcceptForm => ({ ...freshForm([]), ...part });

  it.each<[string, Partial<AcceptForm>, object]>([
    ["into an existing case", { mode: "existing", target: "case-007" }, { decision: "accept", target_case_id: "case-007" }],
    [
      "a new case: title trimmed, demand as typed",
      { mode: "new", title: "  都市-9 ", demand: "  第一行\n" },
      { decision: "accept", new_case_title: "都市-9", demand_md: "  第一行\n" },
    ],
    ["a new case with an empty demand", { mode: "new", title: "t" }, { decision: "accept", new_case_title: "t", demand_md: "" }],
    [
      "a reference as typed",
      { mode: "existing", target: "case-007", reference: " 终稿 \n" },
      { decision: "accept", target_case_id: "case-007", reference_output: " 终稿 \n" },
    ],
    [
      "a blank reference left out",
      { mode: "new", title: "t", demand: "d", reference: " \n\t" },
      { decision: "accept", new_case_title: "t", demand_md: "d" },
    ],
    [
      "the other mode's fields left out",
      { mode: "existing", target: "case-007", title: "unused", demand: "unused" },
      { decision: "accept", target_case_id: "case-007" },
    ],
  ])("%s", (_, part, decision) => {
    expect(acceptDecision(form(part))).toEqual(decision);
  });

  it.each<[string, Partial<AcceptForm>, string]>([
    ["no target case", { mode: "existing", target: "" }, "请选择目标 case"],
    ["a title of spaces", { mode: "new", title: "   ", demand: "d" }, "请填写新 case 标题"],
    ["no title", { mode: "new" }, "请填写新 case 标题"],
  ])("refuses %s", (_, part, refusal) => {
    expect(acceptDecision(form(part))).toBe(refusal);
  });
});

describe("the accept form and the growing cases", () => {
  const growing = (...ids: string[]) => ids.map((case_id) => ({ case_id, title: case_id }) as never);

  it.each([
    ["no growing cases", [], { mode: "new", target: "" }],
    ["growing cases", ["case-007", "case-008"], { mode: "existing", target: "case-007" }],
  ])("a fresh form with %s", (_, ids, expected) => {
    expect(freshForm(growing(...(ids as string[])))).toEqual({ ...expected, title: "", demand: "", reference: "" });
  });

  it.each<[string, Partial<AcceptForm>, string[], Partial<AcceptForm>]>([
    ["keeps a chosen new case and its texts", { mode: "new", title: "t", demand: "d" }, ["case-007"], { mode: "new", title: "t", demand: "d", target: "case-007" }],
    ["keeps a target still listed", { mode: "existing", target: "case-008" }, ["case-007", "case-008"], { mode: "existing", target: "case-008" }],
    ["moves a target no longer listed to the first case", { mode: "existing", target: "case-001" }, ["case-007"], { mode: "existing", target: "case-007" }],
    ["falls back to a new case when none is left", { mode: "existing", target: "case-007", reference: "r" }, [], { mode: "new", target: "", reference: "r" }],
  ])("%s", (_, before, ids, after) => {
    const form = { ...freshForm([]), ...before };
    expect(keepInput(form, growing(...ids))).toEqual({ ...form, ...after });
  });
});
