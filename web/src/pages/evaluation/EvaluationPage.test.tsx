import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { endStream, openedStream, sendEvents, streamsOpened } from "../../test/liveStream";
import { callsOf, listenerCount } from "../../test/nativeMock";
import { renderConsole } from "../../test/renderConsole";
import { apiCalls, ok, servePage } from "../../test/servePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

const LIST = "GET /api/eval-agent/sessions?limit=30";
const TRACES = "GET /api/traces?limit=50";
const START = "POST /api/eval-agent/start";
const TRACE = "trace-0123456789abcdef";

const evaluation = (id: string, extra: object = {}) => ({
  eval_id: id,
  status: "done",
  created_at: "2026-03-15T14:05:09",
  trace_id: TRACE,
  scores: { content_overall: 0.856, content_scores: { 情节连贯性: 0.5, 人物塑造: 1 } },
  findings: [],
  report_md: "",
  ...extra,
});

const RUNNING_A = evaluation("ev-run-a-0000", { status: "running", scores: null });
const RUNNING_B = evaluation("ev-run-b-0000", { status: "running", scores: null });
const DONE = evaluation("ev-done-00000");

type Reply = unknown | (() => unknown);

function serveEvaluations(sessions: Reply, api: Record<string, Reply> = {}) {
  const list = typeof sessions === "function" ? sessions : ok({ sessions, total: 0 });
  servePage({ [LIST]: list, [TRACES]: ok([{ trace_id: TRACE, status: "done" }]), ...api }, { stream_request: {} });
}

const listReads = () => apiCalls().filter((call) => call === LIST).length;

async function openPage() {
  const view = renderConsole(["/evaluation"]);
  await waitFor(() => expect(listReads()).toBe(1));
  await screen.findByRole("option", { name: "trace-012345…（done）" });
  return view;
}

const items = () => [...document.querySelectorAll<HTMLElement>(".session-item")];
const clickItem = (index: number) => userEvent.click(items()[index]);
const report = () => document.querySelector<HTMLElement>(".session-detail");
const liveMark = () => document.querySelector(".streaming-badge");
const logLines = () =>
  [...document.querySelectorAll(".log-line")].map((line) => [...line.children].map((part) => part.textContent));
const toasts = () => [...document.querySelectorAll("[data-toast]")].map((toast) => toast.textContent);
const startButton = () => screen.getByRole("button", { name: /启动评估|启动中…/ });

async function openReport(entry: object) {
  serveEvaluations([entry]);
  await openPage();
  await clickItem(0);
  return report() as HTMLElement;
}

describe("the history", () => {
  it.each([
    ["an empty list", ok({ sessions: [], total: 0 })],
    ["an answer without its list", ok({ total: 3 })],
    ["a refusal", [500, "boom"]],
    ["a host failure", () => Promise.reject("请求失败: refused")],
  ])("%s shows the count 0 and the empty box, silently", async (_, answer) => {
    serveEvaluations(() => answer);
    await openPage();
    expect(screen.getByText("历史评估（0）")).toHaveClass("sidebar-title");
    expect(screen.getByText("暂无评估记录")).toHaveClass("monitor-empty");
    expect(document.querySelector(".evolve-detail")).toBeNull();
    expect(toasts()).toEqual([]);
  });

  it.each([
    ["running", "运行中"],
    ["done", "完成"],
    ["failed", "失败"],
    ["archived", "archived"],
  ])("a %s entry is labelled %s, with its local time and short trace", async (status, label) => {
    serveEvaluations([evaluation("ev-1", { status })]);
    await openPage();
    expect(screen.getByText("历史评估（1）")).toBeInTheDocument();
    const [item] = items();
    expect(within(item).getByText(label)).toHaveClass("session-status", status);
    expect(within(item).getByText("03/15 14:05")).toHaveClass("session-time");
    expect(within(item).getByText("trace-012345…")).toHaveClass("session-item-meta");
  });

  it("a time that cannot be converted is shown as it came; entries without an id are left out", async () => {
    serveEvaluations([evaluation("ev-1", { created_at: "昨天" }), { status: "done" }, "ev-2"]);
    await openPage();
    expect(items()).toHaveLength(1);
    expect(within(items()[0]).getByText("昨天")).toBeInTheDocument();
  });

  it.each([
    ["without a trace id", { trace_id: undefined }, ["完成", "—"], false],
    ["with a null trace id", { trace_id: null }, ["完成", "—"], false],
    ["without a status", { status: undefined }, ["—", "trace-012345…"], true],
  ])("an entry %s shows dashes for what it lacks and links only to a trace it names", async (_, odd, [badge, meta], linked) => {
    serveEvaluations([evaluation("ev-1", odd)]);
    await openPage();
    expect(items()[0].querySelector(".session-status")?.textContent).toBe(badge);
    expect(items()[0].querySelector(".session-item-meta")?.textContent).toBe(meta);
    await clickItem(0);
    expect((report() as HTMLElement).querySelector(".session-status")?.textContent).toBe(badge);
    expect(within(report() as HTMLElement).queryByRole("button", { name: "查看被评估 trace →" }) !== null).toBe(linked);
  });

  describe("narrowed in the page", () => {
    const HISTORY = [
      evaluation("ev-a", { status: "running", trace_id: "aa11-first" }),
      evaluation("ev-b", { status: "failed", trace_id: "bb22-second" }),
      evaluation("ev-c", { trace_id: "cc33-aa11" }),
      evaluation("ev-d", { status: "failed", trace_id: "dd44-fourth" }),
    ];
    const chips = () => [...document.querySelectorAll(".evolve-sidebar .type-chip")].map((chip) => chip.textContent);
    const shownTraces = () => items().map((item) => item.querySelector(".session-item-meta")?.textContent);
    const chip = (name: RegExp) => within(document.querySelector(".evolve-sidebar .type-chips") as HTMLElement).getByRole("button", { name });

    it("by status chips with counts and by a piece of the trace id, without asking the server again", async () => {
      serveEvaluations(HISTORY);
      await openPage();
      expect(chips()).toEqual(["全部 4", "运行中 1", "完成 1", "失败 2"]);
      await userEvent.click(chip(/^失败/));
      expect(shownTraces()).toEqual(["bb22-second…", "dd44-fourth…"]);
      expect(chip(/^失败/)).toHaveAttribute("aria-pressed", "true");
      await userEvent.click(chip(/^运行中/));
      expect(shownTraces()).toEqual(["aa11-first…", "bb22-second…", "dd44-fourth…"]);
      await userEvent.click(chip(/^全部/));
      await userEvent.type(screen.getByRole("textbox", { name: "按 trace id 筛选" }), "AA11");
      expect(shownTraces()).toEqual(["aa11-first…", "cc33-aa11…"]);
      expect(screen.getByText("历史评估（4）")).toBeInTheDocument();
      expect(listReads()).toBe(1);
    });

    it("says so when nothing passes, and j/k move over the entries shown only", async () => {
      serveEvaluations(HISTORY);
      await openPage();
      await userEvent.click(chip(/^失败/));
      const list = document.querySelector<HTMLElement>(".session-list") as HTMLElement;
      list.focus();
      await userEvent.keyboard("jj{Enter}");
      expect(report()?.querySelector("h3")?.textContent).toBe("评估报告 ev-d");
      await userEvent.type(screen.getByRole("textbox", { name: "按 trace id 筛选" }), "zz");
      expect(items()).toEqual([]);
      expect(screen.getByText("没有符合筛选的记录")).toHaveClass("no-match");
      expect(screen.queryByText("暂无评估记录")).toBeNull();
    });
  });

  it("a 401 leads to the login screen", async () => {
    serveEvaluations(() => [401, "会话已过期"]);
    const view = renderConsole(["/evaluation"]);
    await waitFor(() => expect(view.location()).toBe("/login"));
  });
});

describe("the start box", () => {
  it("offers every trace, whatever its status, and starts only with a choice", async () => {
    servePage(
      {
        [LIST]: ok({ sessions: [] }),
        [TRACES]: ok([{ trace_id: "trace-running-000000", status: "running" }, { trace_id: TRACE, status: "failed" }]),
      },
      { stream_request: {} },
    );
    renderConsole(["/evaluation"]);
    await screen.findByRole("option", { name: "trace-012345…（failed）" });
    const options = within(screen.getByLabelText("启动新评估")).getAllByRole("option");
    expect(options.map((option) => [option.textContent, option.getAttribute("value")])).toEqual([
      ["选择 trace…", ""],
      ["trace-runnin…（running）", "trace-running-000000"],
      ["trace-012345…（failed）", TRACE],
    ]);
    expect(startButton()).toBeDisabled();
    await userEvent.selectOptions(screen.getByLabelText("启动新评估"), TRACE);
    expect(startButton()).toBeEnabled();
  });

  it("starts, follows the new evaluation's stream to its end and reloads the lists", async () => {
    let answer: (reply: unknown) => void = () => {};
    serveEvaluations([], { [START]: () => new Promise((resolve) => (answer = resolve)) });
    await openPage();
    await userEvent.selectOptions(screen.getByLabelText("启动新评估"), TRACE);
    await userEvent.click(startButton());
    expect(startButton()).toHaveTextContent("启动中…");
    expect(startButton()).toBeDisabled();
    expect(screen.getByLabelText("启动新评估")).toBeDisabled();
    expect(callsOf("http_request").map(({ request }) => request).filter((r) => (r as { method: string }).method === "POST"))
      .toMatchObject([{ body: { trace_id: TRACE } }]);

    await act(async () => answer(ok({ eval_id: "ev-new-0123456789" })));
    expect(await screen.findByText("评估已启动：ev-new-0")).toBeInTheDocument();
    const id = await openedStream();
    expect(streamsOpened()[0]).toMatchObject({ path: "/vantor-api/api/eval-agent/sessions/ev-new-0123456789/stream", method: "GET" });
    expect(liveMark()).toHaveTextContent("实时流中…");
    expect(liveMark()?.querySelector(".pulse")).not.toBeNull();
    expect(startButton()).toHaveTextContent("启动评估");
    expect(listReads()).toBe(2);

    await sendEvents(
      id,
      { type: "heartbeat" },
      { type: "step", message: "读取 trace", tool: "trace_reader" },
      { type: "judge", message: 42 },
      5,
      { message: "没有类型" },
      { type: "end", message: "评估完成" },
    );
    await waitFor(() => expect(liveMark()).toBeNull());
    expect(logLines()).toEqual([["step", "读取 trace", "🔧 trace_reader"], ["judge", "42"], ["end", "评估完成"]]);
    const types = [...document.querySelectorAll<HTMLElement>(".log-type")];
    expect(types.map((type) => type.style.color)).toEqual(["rgb(138, 180, 248)", "var(--teal)", "rgb(110, 207, 184)"]);
    expect(document.querySelector(".log-line")).toHaveClass("log-step");
    expect(listReads()).toBe(3);
    expect(listenerCount("sse_chunk")).toBe(0);
  });

  it.each([
    ["without eval_id", ok({ status: "running" })],
    ["of null", ok(null)],
  ])("a success answer %s still counts as started, with \"?\" for the id, and opens no stream", async (_, reply) => {
    serveEvaluations([], { [START]: reply });
    await openPage();
    await userEvent.selectOptions(screen.getByLabelText("启动新评估"), TRACE);
    await userEvent.click(startButton());
    expect(await screen.findByText("评估已启动：?")).toBeInTheDocument();
    await waitFor(() => expect(listReads()).toBe(2));
    expect(streamsOpened()).toEqual([]);
    expect(liveMark()).toBeNull();
  });

  it.each([
    ["a refusal shows the server's text", () => [409, "trace 仍在运行，结束后才能评估"], "trace 仍在运行，结束后才能评估"],
    ["an empty refusal shows the status", () => [500, ""], "HTTP 500"],
    ["a host failure shows the fallback", () => Promise.reject("请求失败: refused"), "启动评估失败"],
  ])("%s, opens no stream and leaves the log cleared", async (_, reply, message) => {
    serveEvaluations([RUNNING_A], { [START]: reply });
    await openPage();
    await clickItem(0);
    const id = await openedStream();
    await sendEvents(id, { type: "step", message: "上一个" });
    await userEvent.selectOptions(screen.getByLabelText("启动新评估"), TRACE);
    await userEvent.click(startButton());
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(startButton()).toBeEnabled();
    expect(streamsOpened()).toHaveLength(1);
    await sendEvents(id, { type: "step", message: "迟到" });
    expect(logLines()).toEqual([]);
    expect(liveMark()).toBeNull();
  });
});

describe("the live stream", () => {
  async function following(entries: object[] = [RUNNING_A]) {
    serveEvaluations(entries);
    await openPage();
    await clickItem(0);
    return openedStream();
  }

  it("heartbeats alone keep the live mark and show no log", async () => {
    const id = await following();
    await sendEvents(id, { type: "heartbeat" }, { type: "heartbeat" });
    expect(liveMark()).toHaveTextContent("实时流中…");
    expect(document.querySelector(".log-stream")).toBeNull();
    expect(report()).toBeNull();
  });

  it("an \"error\" event is a coral line that ends the stream and reloads, without a toast", async () => {
    const id = await following();
    await sendEvents(id, { type: "step", message: "judge 打分" }, { type: "error", message: "judge 调用失败", tool: "llm_judge" });
    await waitFor(() => expect(liveMark()).toBeNull());
    expect(logLines()).toEqual([["step", "judge 打分"], ["error", "judge 调用失败", "🔧 llm_judge"]]);
    expect(document.querySelectorAll<HTMLElement>(".log-type")[1].style.color).toBe("var(--coral)");
    expect(listReads()).toBe(2);
    expect(toasts()).toEqual([]);
  });

  it("a failed stream shows its reason, ends the live mark and keeps the lines", async () => {
    const id = await following();
    await sendEvents(id, { type: "step", message: "读取 trace" });
    await endStream(id, "连接被重置");
    expect(await screen.findByText("连接被重置")).toBeInTheDocument();
    expect(liveMark()).toBeNull();
    expect(logLines()).toEqual([["step", "读取 trace"]]);
    expect(listReads()).toBe(1);
  });

  it("a stream that closes without an end keeps the live mark", async () => {
    const id = await following();
    await sendEvents(id, { type: "step" });
    await endStream(id);
    expect(liveMark()).not.toBeNull();
    expect(toasts()).toEqual([]);
  });

  it("clicking another running entry cancels the first stream: none of its lines reach the log", async () => {
    const first = await following([RUNNING_A, RUNNING_B]);
    await sendEvents(first, { type: "step", message: "A-1" });
    await clickItem(1);
    const second = await openedStream(2);
    expect(streamsOpened()[1].path).toBe("/vantor-api/api/eval-agent/sessions/ev-run-b-0000/stream");
    await sendEvents(first, { type: "step", message: "A-2" }, { type: "end" });
    await sendEvents(second, { type: "step", message: "B-1" });
    expect(logLines()).toEqual([["step", "B-1"]]);
    expect(listenerCount("sse_chunk")).toBe(1);
    expect(items()[1]).toHaveClass("active");
  });

  it("selecting an entry that is not running stops the stream and shows that entry's report", async () => {
    const id = await following([RUNNING_A, DONE]);
    await sendEvents(id, { type: "step", message: "A-1" });
    await clickItem(1);
    expect(liveMark()).toBeNull();
    expect(listenerCount("sse_chunk")).toBe(0);
    await sendEvents(id, { type: "step", message: "A-2" });
    expect(logLines()).toEqual([]);
    expect(within(report() as HTMLElement).getByText("评估报告 ev-done-")).toBeInTheDocument();
    expect(streamsOpened()).toHaveLength(1);
  });
});

describe("the report", () => {
  const breakdown = () =>
    [...document.querySelectorAll(".score-bar")].map((bar) => [
      bar.querySelector(".score-label")?.textContent,
      (bar.querySelector(".score-fill") as HTMLElement).style.width,
      bar.querySelector(".score-num")?.textContent,
    ]);

  it("shows the heading, status, overall score and one bar per dimension in the answer's order", async () => {
    const shown = await openReport(
      evaluation("ev-0123456789", {
        scores: { content_overall: 0.856, content_scores: { 情节连贯性: 0.5, 人物塑造: 1, 文风一致性: 1.2, 语言表达: -0.1, 需求贴合度: "高" } },
      }),
    );
    expect(within(shown).getByRole("heading", { level: 3 })).toHaveTextContent("评估报告 ev-01234");
    expect(within(shown).getByText("完成")).toHaveClass("session-status", "done");
    expect(within(shown).getByText("0.86")).toHaveClass("score-big");
    expect(within(shown).getByText("内容维度分数")).toBeInTheDocument();
    expect(breakdown()).toEqual([
      ["情节连贯性", "50%", "0.50"],
      ["人物塑造", "100%", "1.00"],
      ["文风一致性", "100%", "1.20"],
      ["语言表达", "0%", "-0.10"],
      ["需求贴合度", "0%", "—"],
    ]);
    expect(items()[0]).toHaveClass("active");
  });

  it.each([
    ["null scores", null, "—", false],
    ["an overall score without dimensions", { content_overall: 0.7 }, "0.70", false],
    ["a score that is not a number", { content_overall: "0.7", content_scores: {} }, "—", true],
  ])("%s: overall %s, dimension block %s", async (_, scores, overall, block) => {
    const shown = await openReport(evaluation("ev-1", { scores }));
    const figure = within(shown).getByText("内容总分").nextElementSibling as HTMLElement;
    expect(figure).toHaveTextContent(overall);
    expect(within(shown).queryByText("内容维度分数") !== null).toBe(block);
    expect(within(shown).queryByText("其他维度")).toBeNull();
  });

  it("shows the findings with their count, coloured by severity", async () => {
    const findings = [
      { severity: "high", dimension: "情节连贯性", finding: "转折缺少铺垫" },
      { severity: "low", dimension: "语言表达", finding: "重复用词" },
      { severity: "critical", dimension: "需求贴合度", finding: "结局不符" },
    ];
    const shown = await openReport(evaluation("ev-1", { findings }));
    expect(within(shown).getByText("问题清单（3）")).toBeInTheDocument();
    const rows = [...shown.querySelectorAll<HTMLElement>(".finding-item")];
    expect(rows.map((row) => [row.className, row.querySelector<HTMLElement>(".finding-dim")?.style.color, row.querySelector(".finding-text")?.textContent])).toEqual([
      ["finding-item severity-high", "rgb(239, 68, 68)", "转折缺少铺垫"],
      ["finding-item severity-low", "rgb(234, 179, 8)", "重复用词"],
      ["finding-item severity-critical", "var(--coral)", "结局不符"],
    ]);
  });

  it.each([
    ["an empty list", []],
    ["no list", null],
  ])("%s of findings shows no findings block", async (_, findings) => {
    const shown = await openReport(evaluation("ev-1", { findings }));
    expect(within(shown).queryByText(/问题清单/)).toBeNull();
  });

  it("shows the other members of the scores as name → value, objects one level deep", async () => {
    const scores = {
      content_overall: 0.8,
      content_scores: {},
      subagent_scores: { 大纲规划: 0.8123, 章节写作: { 连贯: 0.7 } },
      judge_model: "judge-v2",
      weight: 1,
    };
    const shown = await openReport(evaluation("ev-1", { scores }));
    const block = within(shown).getByText("其他维度").parentElement as HTMLElement;
    expect([...block.querySelectorAll(".other-group-name, .other-entry")].map((row) => row.textContent)).toEqual([
      "subagent_scores",
      "大纲规划→0.81",
      "章节写作→{\"连贯\":0.7}",
      "judge_model→judge-v2",
      "weight→1.00",
    ]);
  });

  it("shows the Markdown report as plain text in a closed block, and goes to the evaluated trace", async () => {
    const markdown = "# 评估报告\n\n- **内容总分**：0.86";
    const shown = await openReport(evaluation("ev-1", { report_md: markdown }));
    const block = shown.querySelector("details.report-details") as HTMLDetailsElement;
    expect(block.open).toBe(false);
    expect(within(block).getByText("完整报告（Markdown）").tagName).toBe("SUMMARY");
    expect(block.querySelector("pre.report-pre")?.textContent).toBe(markdown);
    expect(block.querySelector("h1, strong")).toBeNull();
    await userEvent.click(within(shown).getByRole("button", { name: "查看被评估 trace →" }));
    await waitFor(() => expect(screen.getByTestId("location")).toHaveTextContent(`/traces/${TRACE}`));
  });

  it("an empty report text shows no report block", async () => {
    const shown = await openReport(evaluation("ev-1", { report_md: "" }));
    expect(shown.querySelector(".report-details")).toBeNull();
    expect(within(shown).getByRole("button", { name: "查看被评估 trace →" })).toBeInTheDocument();
  });
});

describe("reloading", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

  it("reads both lists every 10 s and stops, with the stream, when the page is left", async () => {
    serveEvaluations([RUNNING_A]);
    const view = await openPage();
    await clickItem(0);
    await openedStream();
    await wait(9999);
    expect(listReads()).toBe(1);
    await wait(1);
    expect(apiCalls().filter((call) => call === LIST || call === TRACES)).toHaveLength(4);

    await view.go("/tests");
    expect(listenerCount("sse_chunk")).toBe(0);
    expect(listenerCount("sse_end")).toBe(0);
    await wait(30000);
    expect(listReads()).toBe(2);
  });

  it("a reload that no longer lists the chosen trace drops the choice, so the start button sends nothing", async () => {
    let traces = [{ trace_id: TRACE, status: "done" }];
    servePage({ [LIST]: ok({ sessions: [] }), [TRACES]: () => ok(traces) }, { stream_request: {} });
    await openPage();
    const select = screen.getByLabelText("启动新评估");
    await userEvent.selectOptions(select, TRACE);
    expect(startButton()).toBeEnabled();

    traces = [{ trace_id: "trace-other-00000000", status: "done" }];
    await wait(10000);
    await screen.findByRole("option", { name: "trace-other-…（done）" });
    expect(select).toHaveValue("");
    expect(startButton()).toBeDisabled();
  });

  it("the open report follows the reloads by id, and keeps its last state once no longer listed", async () => {
    let sessions: object[] = [RUNNING_A];
    serveEvaluations(() => ok({ sessions }));
    await openPage();
    await clickItem(0);
    const id = await openedStream();
    await sendEvents(id, { type: "step" });
    expect(report()).toBeNull();

    sessions = [evaluation(RUNNING_A.eval_id, { findings: [{ severity: "medium", dimension: "人物塑造", finding: "配角不一致" }] })];
    await sendEvents(id, { type: "end" });
    await waitFor(() => expect(report()).not.toBeNull());
    expect(within(report() as HTMLElement).getByText("0.86")).toHaveClass("score-big");
    expect(within(report() as HTMLElement).getByText("完成")).toBeInTheDocument();
    expect(logLines()).toHaveLength(2);

    sessions = [];
    await wait(10000);
    await screen.findByText("历史评估（0）");
    expect(within(report() as HTMLElement).getByText("问题清单（1）")).toBeInTheDocument();
  });
});
