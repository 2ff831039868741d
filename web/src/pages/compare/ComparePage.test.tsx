import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { Trace, TraceEvent, TraceNode } from "../../api/traces";
import { renderConsole } from "../../test/renderConsole";
import { apiCalls, ok, servePage } from "../../test/servePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

const BASE = "trace-base-0123456789";
const CAND = "trace-cand-0123456789";

const node = (label: string, depth: number, status = "done", duration_ms: number | null = 100): TraceNode => ({
  node_id: `${label}-${depth}-${status}-${duration_ms}`, depth, kind: "agent", label, duration_ms, status,
});
const events = (...types: string[]): TraceEvent[] => types.map((type, sequence) => ({ sequence, type }));

// The candidate: "search" now fails and is retried, "write" is three times slower, "review" is gone;
// "c" failed on both sides alike.
const BEFORE: Trace = {
  run: { status: "done", duration_ms: 5000, event_count: 3 },
  nodes: [
    node("run", 0), node("plan", 1), node("a", 2), node("b", 2), node("c", 2, "failed"), node("d", 2),
    node("search", 2, "done", 1000), node("polish", 1), node("write", 1, "done", 1000), node("review", 1, "failed"),
  ],
  events: events("llm", "tool", "llm"),
};
const AFTER: Trace = {
  run: { status: "failed", duration_ms: 7500, event_count: 5 },
  nodes: [
    node("run", 0), node("plan", 1), node("a", 2), node("b", 2), node("c", 2, "failed"), node("d", 2),
    node("search", 2, "failed", 1000), node("retry", 2), node("polish", 1), node("write", 1, "done", 3000),
  ],
  events: events("llm", "retry", "tool", "llm", "llm"),
};

async function openCompare(before: unknown = ok(BEFORE), after: unknown = ok(AFTER)) {
  servePage({ [`GET /api/traces/${BASE}`]: before, [`GET /api/traces/${CAND}`]: after });
  const view = renderConsole(["/evolve", `/compare/${BASE}/${CAND}`]);
  await waitFor(() => {
    expect(document.querySelector(".compare-page")).not.toBeNull();
    expect(screen.queryByText("加载 trace…")).toBeNull();
  });
  return view;
}

/** Each shown line: a fold's text, or the row's sign and the names on each side. */
function shownLines(): string[] {
  return [...document.querySelectorAll(".compare-row")].map((line) => {
    if (line.classList.contains("fold")) return line.textContent!;
    const [left, right] = [...line.querySelectorAll(".compare-side")].map((side) => side.querySelector(".node-name")?.textContent ?? "");
    return `${line.getAttribute("data-kind")} ${left}|${right}`;
  });
}
const cursorLine = () => {
  const row = document.querySelector(".compare-row.cursor");
  return row && shownLines()[[...document.querySelectorAll(".compare-row")].indexOf(row)];
};
const summaryRow = (label: string) =>
  [...within(document.querySelector(".compare-summary") as HTMLElement).getByText(label).closest("tr")!.children].map((cell) => cell.textContent);

describe("comparing a baseline with its candidate", () => {
  it("sums up both runs with their changes", async () => {
    await openCompare();
    expect(summaryRow("状态")).toEqual(["状态", "done", "failed", "已变"]);
    expect(summaryRow("耗时")).toEqual(["耗时", "5.0s", "7.5s", "+2.5s"]);
    expect(summaryRow("事件数")).toEqual(["事件数", "3", "5", "+2"]);
    expect(summaryRow("失败节点")).toEqual(["失败节点", "2", "2", "±0"]);
    const types = [...document.querySelectorAll(".compare-events tbody tr")].map((row) => row.textContent);
    expect(types).toEqual(["llm23+1", "tool11±0", "retry01+1"]);
  });

  it("adds the judge's scores and their change when the evolution session handed them over, and swaps them with the sides", async () => {
    const view = await openCompare();
    expect(screen.queryByText("评分")).toBeNull();
    await view.go(`/compare/${BASE}/${CAND}`, { scores: { baseline: 0.71, candidate: 0.78 } });
    expect(summaryRow("评分")).toEqual(["评分", "0.71", "0.78", "+0.07"]);
    await userEvent.click(screen.getByRole("button", { name: "交换" }));
    await waitFor(() => expect(summaryRow("评分")).toEqual(["评分", "0.78", "0.71", "-0.07"]));
  });

  it("aligns the trees: unchanged runs folded, the differences marked with the time they changed by", async () => {
    await openCompare();
    expect(await screen.findByText("6 个相同节点")).toBeInTheDocument();
    expect(shownLines()).toEqual([
      "6 个相同节点",
      "changed search|search",
      "added |retry",
      "same polish|polish",
      "changed write|write",
      "removed review|",
    ]);
    const slower = document.querySelectorAll(".compare-row")[4];
    expect(slower.querySelector(".compare-delta")?.textContent).toBe("+2.0s");
    expect(screen.getByText(/差异 2 处 · 新增 1 · 删除 1 · 变化 2/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "6 个相同节点" }));
    expect(shownLines().slice(0, 7)).toEqual(["same run|run", "same plan|plan", "same a|a", "same b|b", "same c|c", "same d|d", "changed search|search"]);
  });

  it("steps through the differences by button and by n / N, wrapping round, but not while typing", async () => {
    await openCompare();
    const user = userEvent.setup();
    await screen.findByText("6 个相同节点");
    await user.click(screen.getByRole("button", { name: "下一处差异" }));
    expect(cursorLine()).toBe("changed search|search");
    await user.keyboard("n");
    expect(cursorLine()).toBe("changed write|write");
    expect(screen.getByText(/差异 2 \/ 2 处/)).toBeInTheDocument();
    await user.keyboard("n");
    expect(cursorLine()).toBe("changed search|search");
    await user.keyboard("N");
    expect(cursorLine()).toBe("changed write|write");
    await user.click(screen.getByRole("button", { name: "上一处差异" }));
    expect(cursorLine()).toBe("changed search|search");

    const field = document.body.appendChild(document.createElement("input"));
    field.focus();
    await user.keyboard("n");
    expect(cursorLine()).toBe("changed search|search");
    expect(field.value).toBe("n");
    field.remove();
  });

  it("reaches the first failure of a side in one click, opening the fold it sits in", async () => {
    await openCompare();
    await screen.findByText("6 个相同节点");
    await userEvent.click(screen.getByRole("button", { name: "基线首个失败" }));
    expect(cursorLine()).toBe("same c|c");
    expect(screen.queryByText("6 个相同节点")).toBeNull();
  });

  it("says so when nothing differs", async () => {
    await openCompare(ok(BEFORE), ok(BEFORE));
    expect(await screen.findByText("无差异")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "下一处差异" })).toBeDisabled();
    expect(shownLines()).toEqual(["10 个相同节点"]);
  });
});

describe("loading the two traces", () => {
  it("shows a failure card, and loads both again on 重试", async () => {
    let candidateAnswers = 0;
    await openCompare(ok(BEFORE), () => (candidateAnswers++ === 0 ? [500, "数据库不可用"] : ok(AFTER)));
    const card = screen.getByRole("alert");
    expect(within(card).getByText("读取 trace 失败")).toBeInTheDocument();
    expect(within(card).getByText("数据库不可用")).toBeInTheDocument();
    await userEvent.click(within(card).getByRole("button", { name: "重试" }));
    expect(await screen.findByText("6 个相同节点")).toBeInTheDocument();
    expect(apiCalls().filter((call) => call.startsWith("GET /api/traces/"))).toHaveLength(4);
  });

  it("names the side whose trace does not exist", async () => {
    await openCompare(ok(BEFORE), ok({ detail: "not found" }));
    expect(screen.getByText("候选 trace 不存在")).toHaveClass("monitor-empty");
  });

  it("swaps the sides in place, and goes back where it was opened from", async () => {
    const view = await openCompare();
    await userEvent.click(screen.getByRole("button", { name: "交换" }));
    expect(view.location()).toBe(`/compare/${CAND}/${BASE}`);
    expect(await screen.findByText("基线 trace-cand-0…")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "← 返回" }));
    expect(view.location()).toBe("/evolve");
  });
});
