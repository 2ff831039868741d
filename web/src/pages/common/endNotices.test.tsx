import { act, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { endStream, openedStream, sendEvents } from "../../test/liveStream";
import { callsOf } from "../../test/nativeMock";
import { renderConsole } from "../../test/renderConsole";
import { ok, servePage } from "../../test/servePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

// Whether the window is in front, as the page reads it.
let inFront = false;
beforeEach(() => {
  inFront = false;
  vi.spyOn(document, "hasFocus").mockImplementation(() => inFront);
});
afterEach(() => vi.restoreAllMocks());

// Every test names its own entries: an ending is told once for the page's whole life.
let serial = 0;
const freshId = (prefix: string) => `${prefix}-${++serial}-0123456789`;

type Notice = { shown: boolean; clicked?: boolean } | (() => Promise<unknown>);

interface Kind {
  page: string;
  list: string;
  traces: string;
  tracesAnswer: unknown;
  entry(id: string, status: string): object;
  listAnswer(entries: object[]): unknown;
}

const EVALUATION: Kind = {
  page: "/evaluation",
  list: "GET /api/eval-agent/sessions?limit=30",
  traces: "GET /api/traces?limit=50",
  tracesAnswer: [],
  entry: (id, status) => ({
    eval_id: id, status, created_at: "2026-03-15T14:05:09", trace_id: "trace-0123456789abcdef",
    scores: status === "done" ? { content_overall: 0.856, content_scores: {} } : null, findings: [], report_md: "",
  }),
  listAnswer: (sessions) => ({ sessions, total: sessions.length }),
};

const EVOLUTION: Kind = {
  page: "/evolve",
  list: "GET /api/evolve/sessions?limit=30",
  traces: "GET /api/eval-agent/evaluated-traces?limit=50",
  tracesAnswer: { traces: [], total: 0 },
  entry: (id, status) => ({
    session_id: id, status, created_at: "2026-03-15T14:05:09", phase: "", baseline_score: 0.71,
    candidate_score: status === "pending_review" ? 0.78 : null, baseline_trace: null, candidate_trace: null, report: null,
  }),
  listAnswer: (sessions) => ({ sessions, total: sessions.length }),
};

/**
 * Opens the page on one running entry and follows it; every later list read answers with the
 * entry in `listed()`'s status. Resolves with the stream's id.
 */
async function following(kind: Kind, id: string, listed: () => string, notice: Notice = { shown: true, clicked: false }) {
  let reads = 0;
  servePage(
    {
      [kind.list]: () => ok(kind.listAnswer([kind.entry(id, reads++ === 0 ? "running" : listed())])),
      [kind.traces]: ok(kind.tracesAnswer),
    },
    { stream_request: {}, show_notification: notice },
  );
  const view = renderConsole([kind.page]);
  await waitFor(() => expect(document.querySelectorAll(".session-item")).toHaveLength(1));
  await userEvent.click(document.querySelector(".session-item") as HTMLElement);
  return { view, stream: await openedStream() };
}

const notices = () => callsOf("show_notification");

describe("a followed evaluation or evolution that ends", () => {
  const short = (id: string) => id.slice(0, 8);
  it.each([
    ["an evaluation", "end", "done", "评估完成", (id: string) => `评估 ${short(id)} · trace trace-012345…\n内容总分 0.86`, EVALUATION],
    ["an evaluation", "error", "failed", "评估失败", (id: string) => `评估 ${short(id)} · trace trace-012345…`, EVALUATION],
    ["an evolution", "end", "pending_review", "进化待审查", (id: string) => `进化 ${short(id)}\n基线 0.71 → 候选 0.78`, EVOLUTION],
    ["an evolution", "end", "done", "进化完成", (id: string) => `进化 ${short(id)}`, EVOLUTION],
    ["an evolution", "error", "failed", "进化失败", (id: string) => `进化 ${short(id)}`, EVOLUTION],
  ])("%s closing on %s, listed %s, is told as %s", async (_, closing, status, title, body, kind) => {
    const id = freshId("e");
    const { stream } = await following(kind, id, () => status);
    await sendEvents(stream, { type: "step", message: "…" }, { type: closing, message: "已结束" });
    await waitFor(() => expect(notices()).toHaveLength(1));
    expect(notices()[0]).toEqual({ title, body: body(id) });
  });

  it.each([
    ["evaluation", EVALUATION],
    ["evolution", EVOLUTION],
  ])("a click on the notification opens the %s on its page", async (_, kind) => {
    const id = freshId("click");
    let click: (answer: unknown) => void = () => {};
    const { view, stream } = await following(kind, id, () => "failed", () => new Promise((resolve) => (click = resolve)));
    await sendEvents(stream, { type: "error" });
    await waitFor(() => expect(notices()).toHaveLength(1));
    // The operator went elsewhere in the console meanwhile.
    await view.go("/harness");
    await act(async () => click({ shown: true, clicked: true }));
    await waitFor(() => expect(view.location()).toBe(kind.page));
    expect(view.state()).toEqual({ open: id });
    await waitFor(() => expect(document.querySelector(".session-item.active")).not.toBeNull());
  });

  it.each([
    ["dismissed", { shown: true, clicked: false }],
    ["not shown, notifications being off", { shown: false }],
    ["refused by the host", () => Promise.reject("通知失败: 没有会话总线")],
  ])("a notification %s leaves the console where it is", async (_, notice) => {
    const { view, stream } = await following(EVALUATION, freshId("ev"), () => "done", notice);
    await sendEvents(stream, { type: "end" });
    await waitFor(() => expect(notices()).toHaveLength(1));
    await act(async () => {});
    expect(view.location()).toBe("/evaluation");
    expect(view.state()).toBeNull();
    expect(document.querySelectorAll("[data-toast]")).toHaveLength(0);
  });

  it("nothing is told while the window is in front", async () => {
    inFront = true;
    const { stream } = await following(EVALUATION, freshId("ev"), () => "done");
    await sendEvents(stream, { type: "end" });
    await waitFor(() => expect(document.querySelector(".streaming-badge")).toBeNull());
    await act(async () => {});
    expect(notices()).toEqual([]);
  });

  it.each([
    ["a failed stream", (id: string) => endStream(id, "连接被重置")],
    ["a stream that closes without an end", (id: string) => endStream(id)],
  ])("%s is no ending of the work: nothing is told", async (_, close) => {
    const { stream } = await following(EVALUATION, freshId("ev"), () => "failed");
    await close(stream);
    await act(async () => {});
    expect(notices()).toEqual([]);
  });

  it("an ending is told once the list shows it, and once only when its replayed log ends again", async () => {
    const id = freshId("ev");
    let answerReload: (status: string) => void = () => {};
    const statuses: Array<string | Promise<string>> = ["running", new Promise((resolve) => (answerReload = resolve))];
    let reads = 0;
    servePage(
      {
        [EVALUATION.list]: async () => ok(EVALUATION.listAnswer([EVALUATION.entry(id, await (statuses[reads++] ?? "done"))])),
        [EVALUATION.traces]: ok([]),
      },
      { stream_request: {}, show_notification: { shown: true, clicked: false } },
    );
    renderConsole(["/evaluation"]);
    await waitFor(() => expect(document.querySelectorAll(".session-item")).toHaveLength(1));
    const item = () => document.querySelector(".session-item") as HTMLElement;
    await userEvent.click(item());
    await sendEvents(await openedStream(), { type: "end" });
    await waitFor(() => expect(document.querySelector(".streaming-badge")).toBeNull());

    // The list still shows it running while its reload is under way, so a click follows it again.
    await userEvent.click(item());
    const again = await openedStream(2);
    await act(async () => answerReload("done"));
    await waitFor(() => expect(notices()).toHaveLength(1));
    // The evaluation stream replays the whole log: its end comes again.
    await sendEvents(again, { type: "end" });
    await waitFor(() => expect(reads).toBe(3));
    await act(async () => {});
    expect(notices()).toHaveLength(1);
  });
});

describe("a followed live run", () => {
  async function followRun(id: string, finalStatus: string) {
    let loads = 0;
    const run = (status: string) => ({ run: { status, duration_ms: 10, event_count: 0, error: status === "failed" ? "tool_error: 超时" : undefined } });
    servePage(
      { [`GET /api/traces/${id}`]: () => ok(run(loads++ === 0 ? "running" : finalStatus)) },
      { stream_request: {}, show_notification: { shown: true, clicked: true } },
    );
    const view = renderConsole(["/tests", `/traces/${id}`]);
    const stream = await openedStream();
    await sendEvents(stream, { type: "end", run_status: finalStatus });
    await waitFor(() => expect(loads).toBe(2));
    await act(async () => {});
    return view;
  }

  it("that fails is told with its reason, and a click opens its trace", async () => {
    const id = freshId("trace");
    const view = await followRun(id, "failed");
    await waitFor(() => expect(notices()).toHaveLength(1));
    expect(notices()[0]).toEqual({ title: "运行失败", body: `trace ${id.slice(0, 12)}…\ntool_error: 超时` });
    expect(view.location()).toBe(`/traces/${id}`);
  });

  it("that ends well is not told", async () => {
    await followRun(freshId("trace"), "done");
    expect(notices()).toEqual([]);
  });
});
