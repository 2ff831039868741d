import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { openedStream, sendEvents, streamsOpened } from "../../test/liveStream";
import { renderConsole } from "../../test/renderConsole";
import { apiCalls, ok, servePage } from "../../test/servePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

const LIST = "GET /api/evolve/sessions?limit=30";
const TRACES = "GET /api/eval-agent/evaluated-traces?limit=50";
const ID = "se-0123456789";
const PUBLISH = `POST /api/evolve/sessions/${ID}/publish`;
const DISCARD = `POST /api/evolve/sessions/${ID}/discard`;
const EVALUATED = [
  { trace_id: "trace-0123456789abcdef", status: "done", eval_id: "ev-1" },
  { trace_id: "trace-0123456789abcdef", status: "done", eval_id: "ev-2" },
  { trace_id: "trace-failed-0000000", status: "failed", eval_id: "ev-3" },
];

const session = (extra: object = {}) => ({
  session_id: ID,
  status: "pending_review",
  created_at: "2026-03-15T14:05:09",
  phase: "待审查",
  baseline_score: 0.71,
  candidate_score: 0.78,
  baseline_trace: "trace-base-000000000",
  candidate_trace: "trace-cand-000000000",
  report: { summary: "改写 prompt", delta: 0.07 },
  ...extra,
});

type Reply = unknown | (() => unknown);

function serveEvolve(sessions: Reply, api: Record<string, Reply> = {}) {
  const list = typeof sessions === "function" ? sessions : ok({ sessions, total: 1 });
  servePage({ [LIST]: list, [TRACES]: ok({ traces: EVALUATED, total: 3 }), ...api }, { stream_request: {} });
}

const listReads = () => apiCalls().filter((call) => call === LIST).length;
const items = () => [...document.querySelectorAll<HTMLElement>(".session-item")];
const detail = () => document.querySelector<HTMLElement>(".session-detail") as HTMLElement;
const value = (label: string) => (within(detail()).getByText(label).nextElementSibling as HTMLElement).textContent;
const buttons = () => [...detail().querySelectorAll(".review-actions button")].map((button) => button.textContent);

async function openDetail(entry: object, api: Record<string, Reply> = {}) {
  serveEvolve([entry], api);
  const view = renderConsole(["/evolve"]);
  await waitFor(() => expect(items()).toHaveLength(1));
  await userEvent.click(items()[0]);
  return view;
}

describe("the history", () => {
  it("shows the count and the empty box when there are no sessions, and no detail section", async () => {
    serveEvolve([]);
    renderConsole(["/evolve"]);
    await waitFor(() => expect(listReads()).toBe(1));
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("进化");
    expect(screen.getByText("基于评估结果进化 Agent（选已评估 trace → 启动 → 审查 → 发布）")).toHaveClass("page-desc");
    expect(screen.getByText("历史会话（0）")).toBeInTheDocument();
    expect(screen.getByText("暂无进化记录")).toHaveClass("monitor-empty");
    expect(document.querySelector(".evolve-detail")).toBeNull();
  });

  it.each([
    ["running", "运行中"],
    ["done", "完成"],
    ["failed", "失败"],
    ["pending_review", "待审查"],
    ["published", "已发布"],
    ["discarded", "已丢弃"],
    ["paused", "paused"],
  ])("a %s session is labelled %s", async (status, label) => {
    serveEvolve([session({ status })]);
    renderConsole(["/evolve"]);
    await waitFor(() => expect(items()).toHaveLength(1));
    expect(within(items()[0]).getByText(label)).toHaveClass("session-status", status);
  });

  it.each([
    [0.71, 0.78, ["基线 0.71", "候选 0.78"]],
    [null, null, ["基线 —", "候选 —"]],
    [0.5, "0.9", ["基线 0.50", "候选 —"]],
  ])("scores %s and %s read %j", async (baseline, candidate, texts) => {
    serveEvolve([session({ baseline_score: baseline, candidate_score: candidate })]);
    renderConsole(["/evolve"]);
    await waitFor(() => expect(items()).toHaveLength(1));
    const meta = items()[0].querySelector(".session-item-meta") as HTMLElement;
    expect([...meta.children].map((part) => part.textContent)).toEqual(texts);
  });
});

describe("the start box", () => {
  it("offers the evaluated traces once per evaluation and starts an evolution", async () => {
    serveEvolve([], { "POST /api/evolve/start": ok({ session_id: "se-new-0123456789" }) });
    renderConsole(["/evolve"]);
    await screen.findByRole("option", { name: "trace-failed…（failed）" });
    const select = screen.getByLabelText("启动新进化");
    expect(within(select).getAllByRole("option").map((option) => option.textContent)).toEqual([
      "选择已评估的 trace…",
      "trace-012345…（done）",
      "trace-012345…（done）",
      "trace-failed…（failed）",
    ]);
    await userEvent.selectOptions(select, "trace-failed-0000000");
    await userEvent.click(screen.getByRole("button", { name: "启动进化" }));
    expect(await screen.findByText("进化已启动：se-new-0")).toBeInTheDocument();
    await openedStream();
    expect(streamsOpened()[0]).toMatchObject({ path: "/vantor-api/api/evolve/sessions/se-new-0123456789/stream", method: "GET" });
    expect(document.querySelector(".streaming-badge")).toHaveTextContent("实时流中…");
  });

  it("a failed read of the evaluated traces leaves only the placeholder and a disabled button", async () => {
    servePage({ [LIST]: ok({ sessions: [] }), [TRACES]: [500, "boom"] });
    renderConsole(["/evolve"]);
    await waitFor(() => expect(apiCalls()).toContain(TRACES));
    expect(within(screen.getByLabelText("启动新进化")).getAllByRole("option").map((option) => option.textContent)).toEqual([
      "选择已评估的 trace…",
    ]);
    expect(screen.getByRole("button", { name: "启动进化" })).toBeDisabled();
  });

  it("a start that fails without a server text shows the fallback", async () => {
    serveEvolve([], { "POST /api/evolve/start": () => Promise.reject("请求失败: refused") });
    renderConsole(["/evolve"]);
    await userEvent.selectOptions(await screen.findByLabelText("启动新进化"), await screen.findByRole("option", { name: "trace-failed…（failed）" }));
    await userEvent.click(screen.getByRole("button", { name: "启动进化" }));
    expect(await screen.findByText("启动进化失败")).toBeInTheDocument();
    expect(streamsOpened()).toEqual([]);
  });
});

describe("the session detail", () => {
  it("shows the heading, status, phase, both scores with the change, the trace links and the report", async () => {
    const view = await openDetail(session());
    expect(within(detail()).getByRole("heading", { level: 3 })).toHaveTextContent("会话 se-01234");
    expect(within(detail()).getAllByText("待审查").map((element) => element.className)).toEqual(["session-status pending_review", "detail-value"]);
    expect([value("基线分"), value("候选分")]).toEqual(["0.71", "0.78+0.07"]);
    const block = detail().querySelector("details.report-details") as HTMLDetailsElement;
    expect(block.open).toBe(false);
    expect(within(block).getByText("进化报告").tagName).toBe("SUMMARY");
    expect(block.querySelector("pre")?.textContent).toBe('{\n  "summary": "改写 prompt",\n  "delta": 0.07\n}');
    await userEvent.click(within(detail()).getByRole("button", { name: "查看候选 trace →" }));
    expect(view.location()).toBe("/traces/trace-cand-000000000");
    await view.back();
    expect(view.location()).toBe("/evolve");
  });

  it.each([
    [0.71, 0.78, "+0.07", "var(--teal)"],
    [0.8, 0.75, "-0.05", "var(--coral)"],
    [0.7, 0.7, "±0.00", "var(--muted-foreground)"],
    [0.7, null, null, null],
    [null, 0.7, null, null],
  ])("baseline %s and candidate %s show the change %s", async (baseline, candidate, text, colour) => {
    await openDetail(session({ baseline_score: baseline, candidate_score: candidate }));
    const delta = detail().querySelector<HTMLElement>(".score-delta");
    expect(delta?.textContent ?? null).toBe(text);
    expect(delta?.style.color ?? null).toBe(colour);
  });

  it.each([
    ["both traces set", {}, "/compare/trace-base-000000000/trace-cand-000000000"],
    ["no candidate trace yet", { candidate_trace: null }, null],
    ["no baseline trace", { baseline_trace: "" }, null],
  ])("offers to compare baseline and candidate only with both traces: %s", async (_, extra, path) => {
    const view = await openDetail(session(extra));
    const compare = within(detail()).queryByRole("button", { name: "对比基线与候选" });
    expect(compare?.parentElement?.className ?? null).toBe(path && "detail-links");
    if (!compare) return;
    await userEvent.click(compare);
    expect(view.location()).toBe(path);
    // The scores go along, so that the comparison can show them.
    expect(view.state()).toEqual({ scores: { baseline: 0.71, candidate: 0.78 } });
  });

  it("shows dashes for missing scores and phase, and neither link, button nor report block when absent", async () => {
    await openDetail(
      session({ status: "running_late", phase: "", baseline_score: null, candidate_score: null, baseline_trace: null, candidate_trace: "", report: null }),
    );
    expect([value("阶段"), value("基线分"), value("候选分")]).toEqual(["—", "—", "—"]);
    expect(within(detail()).getByText("running_late")).toHaveClass("session-status", "running_late");
    expect(detail().querySelectorAll(".link-button, .review-actions, .report-details")).toHaveLength(0);
  });

  it.each(["done", "failed", "published", "discarded", "unknown", "pending_review"])(
    "a %s session offers the review buttons only while pending review",
    async (status) => {
      await openDetail(session({ status, phase: undefined }));
      expect(buttons()).toEqual(status === "pending_review" ? ["✓ 发布", "✗ 丢弃"] : []);
      expect(value("阶段")).toBe("—");
    },
  );
});

describe("review", () => {
  it("publishes without asking, tells the new version and the open detail follows the reload", async () => {
    let sessions = [session()];
    const confirm = vi.spyOn(window, "confirm");
    await openDetail(session(), {
      [LIST]: () => ok({ sessions }),
      [PUBLISH]: () => {
        sessions = [session({ status: "published", phase: "已发布" })];
        return ok({ snapshot_version: 4 });
      },
    });
    await userEvent.click(screen.getByRole("button", { name: "✓ 发布" }));
    expect(await screen.findByText("已发布为 v4")).toBeInTheDocument();
    expect(confirm).not.toHaveBeenCalled();
    await waitFor(() => expect(buttons()).toEqual([]));
    expect(within(detail()).getByText("已发布", { selector: ".session-status" })).toHaveClass("published");
    expect(within(items()[0]).getByText("已发布")).toBeInTheDocument();
    expect(listReads()).toBe(2);
  });

  it("a publish answer without the version still tells the publication", async () => {
    await openDetail(session(), { [PUBLISH]: ok({ status: "published" }) });
    await userEvent.click(screen.getByRole("button", { name: "✓ 发布" }));
    expect(await screen.findByText("已发布为 v?")).toBeInTheDocument();
    await waitFor(() => expect(listReads()).toBe(2));
  });

  it("holds both buttons while a publish is out", async () => {
    let answer: (reply: unknown) => void = () => {};
    await openDetail(session(), { [PUBLISH]: () => new Promise((resolve) => (answer = resolve)) });
    await userEvent.click(screen.getByRole("button", { name: "✓ 发布" }));
    expect(screen.getByRole("button", { name: "✓ 发布" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "✗ 丢弃" })).toBeDisabled();
    await act(async () => answer([409, "只有待审查的会话可以发布"]));
    expect(await screen.findByText("只有待审查的会话可以发布")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "✓ 发布" })).toBeEnabled();
    expect(listReads()).toBe(1);
  });

  it.each([
    ["a publish", "✓ 发布", PUBLISH, ok({ snapshot_version: 4 }), "published", []],
    ["a discard", "✗ 丢弃", DISCARD, ok({}), "discarded", []],
    ["a publish the reload still lists as waiting", "✓ 发布", PUBLISH, ok({ snapshot_version: 4 }), "pending_review", ["✓ 发布", "✗ 丢弃"]],
  ])("after %s both buttons stay off until the reload lands, then show what it lists", async (_, label, key, reply, status, after) => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    let land: (reply: unknown) => void = () => {};
    await openDetail(session(), {
      [LIST]: () => (listReads() === 1 ? ok({ sessions: [session()] }) : new Promise((resolve) => (land = resolve))),
      [key]: reply,
    });
    await userEvent.click(screen.getByRole("button", { name: label }));
    await waitFor(() => expect(listReads()).toBe(2));
    expect(screen.getByRole("button", { name: "✓ 发布" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "✗ 丢弃" })).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: label }));
    expect(apiCalls().filter((call) => call === key)).toHaveLength(1);

    await act(async () => land(ok({ sessions: [session({ status })] })));
    expect(buttons()).toEqual(after);
    for (const button of detail().querySelectorAll(".review-actions button")) expect(button).toBeEnabled();
  });

  it("a declined discard sends nothing; a confirmed one is told and reloads", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    await openDetail(session(), { [DISCARD]: ok({ ok: true }) });
    await userEvent.click(screen.getByRole("button", { name: "✗ 丢弃" }));
    expect(confirm).toHaveBeenLastCalledWith("确认丢弃本次进化结果？将回退到上个生产版本。");
    expect(apiCalls()).not.toContain(DISCARD);
    expect(buttons()).toEqual(["✓ 发布", "✗ 丢弃"]);

    await userEvent.click(screen.getByRole("button", { name: "✗ 丢弃" }));
    expect(await screen.findByText("已丢弃")).toBeInTheDocument();
    expect(apiCalls().filter((call) => call === DISCARD)).toHaveLength(1);
    expect(listReads()).toBe(2);
  });

  it.each([
    ["publish", "只有待审查的会话可以发布", "✓ 发布", PUBLISH, () => [409, "只有待审查的会话可以发布"]],
    ["publish", "发布失败", "✓ 发布", PUBLISH, () => Promise.reject("请求失败: refused")],
    ["discard", "进化会话不存在", "✗ 丢弃", DISCARD, () => [404, "进化会话不存在"]],
    ["discard", "丢弃失败", "✗ 丢弃", DISCARD, () => Promise.reject("请求失败: refused")],
  ])("a failed %s shows %s and leaves the session as it was", async (_, message, label, key, reply) => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await openDetail(session(), { [key]: reply });
    await userEvent.click(screen.getByRole("button", { name: label }));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(buttons()).toEqual(["✓ 发布", "✗ 丢弃"]);
    expect(listReads()).toBe(1);
  });
});

it("a running session's detail waits for its stream to end", async () => {
  let sessions = [session({ status: "running", phase: "运行候选", candidate_score: null })];
  await openDetail(sessions[0], { [LIST]: () => ok({ sessions }) });
  const id = await openedStream();
  expect(streamsOpened()[0].path).toBe(`/vantor-api/api/evolve/sessions/${ID}/stream`);
  await sendEvents(id, { type: "step", message: "judge 候选：0.78", tool: "llm_judge" });
  expect(document.querySelector(".session-detail")).toBeNull();
  sessions = [session()];
  await sendEvents(id, { type: "end", message: "进化完成，待审查" });
  await waitFor(() => expect(buttons()).toEqual(["✓ 发布", "✗ 丢弃"]));
  expect(document.querySelectorAll(".log-line")).toHaveLength(2);
});

describe("the keyboard and opening by id", () => {
  const SECOND = "se-second-00000";
  const sessions = [session(), session({ session_id: SECOND, status: "done", phase: "完成" })];
  const activeIds = () => items().filter((item) => item.classList.contains("active")).length;

  it("j/k move through the history and Enter selects the entry under the cursor", async () => {
    serveEvolve(sessions);
    renderConsole(["/evolve"]);
    await waitFor(() => expect(items()).toHaveLength(2));
    const user = userEvent.setup();
    await user.keyboard("jj");
    expect(items()[1]).toHaveClass("kbd-cursor");
    expect(document.querySelector(".session-detail")).toBeNull();
    await user.keyboard("k{Enter}");
    expect(items()[0]).toHaveClass("active", "kbd-cursor");
    expect(value("阶段")).toBe("待审查");
  });

  it("a session opened by its id is selected once the history lists it, and a running one is followed", async () => {
    serveEvolve([...sessions, session({ session_id: "se-running-000", status: "running" })]);
    const view = renderConsole(["/"]);
    await view.go("/evolve", { open: SECOND });
    await waitFor(() => expect(items()[1]).toHaveClass("active", "kbd-cursor"));
    expect(value("阶段")).toBe("完成");
    expect(activeIds()).toBe(1);
    await view.go("/evolve", { open: "se-running-000" });
    await waitFor(() => expect(streamsOpened()).toHaveLength(1));
    expect(items()[2]).toHaveClass("active");
  });
});
