import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { renderConsole } from "../../test/renderConsole";
import { apiCalls, ok, servePage } from "../../test/servePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

const FAIL: [number, string] = [500, "boom"];

const READS = {
  overview: "GET /api/stats/overview",
  skills: "GET /api/stats/skills?top=15",
  failures: "GET /api/stats/failures?top=8",
  runs: "GET /api/active-runs",
};

const OVERVIEW = {
  total: 8,
  success: 7,
  failed: 1,
  error_rate: 0.125,
  total_tokens: 2_500_000,
  total_input_tokens: 1500,
  total_output_tokens: 999,
  duration_p50: 999,
  duration_p90: 1000,
  duration_p99: null,
};

const RUNS = [
  { trace_id: "trace-running-0001", status: "running", session_name: "写作会话", endpoint: "/chat", event_count: 12, duration_ms: 61200, ingested: false },
  { trace_id: "trace-done-000002", status: "completed", session_name: "", endpoint: "/api/write", event_count: 3, duration_ms: null, ingested: true },
  { trace_id: "abcdefghijklmnop", status: "queued", session_name: "", event_count: 0, duration_ms: 5, ingested: true },
];

const SKILLS = [
  { agent_name: "planner", call_count: 40, fail_rate: 0.1, avg_duration_ms: 1500 },
  { agent_name: "writer", call_count: 9, fail_rate: 0.11, avg_duration_ms: null },
];

const FAILURES = [
  { count: 5, error_pattern: "TimeoutError: model did not answer", sample_trace_ids: ["trace-sample-1", "trace-sample-2"] },
  { count: 2, error_pattern: "ValueError", sample_trace_ids: [] },
];

function serveDashboard(replies: Partial<Record<keyof typeof READS, unknown>> = {}) {
  servePage({
    [READS.overview]: replies.overview ?? ok(OVERVIEW),
    [READS.skills]: replies.skills ?? ok(SKILLS),
    [READS.failures]: replies.failures ?? ok(FAILURES),
    [READS.runs]: replies.runs ?? ok(RUNS),
  });
}

const readsSent = () => apiCalls().filter((call) => Object.values(READS).includes(call)).length;

const card = (label: string) => screen.getByText(label).closest(".stat-card") as HTMLElement;

describe("a full dashboard", () => {
  beforeEach(async () => {
    serveDashboard();
    renderConsole(["/"]);
    await screen.findByText("总运行数");
  });

  it("shows the four cards", () => {
    expect(within(card("总运行数")).getByText("8")).toHaveClass("stat-value");
    expect(within(card("总运行数")).getByText("成功 7 / 失败 1")).toBeInTheDocument();
    expect(within(card("成功率")).getByText("87.5%")).toBeInTheDocument();
    expect(within(card("成功率")).getByText("错误率 12.5%")).toBeInTheDocument();
    expect(within(card("总 Token")).getByText("2.5M")).toBeInTheDocument();
    expect(within(card("总 Token")).getByText("入 1.5K / 出 999")).toBeInTheDocument();
    expect(within(card("P50 延迟")).getByText("999ms")).toBeInTheDocument();
    expect(within(card("P50 延迟")).getByText("P90 1.0s / P99 —")).toBeInTheDocument();
  });

  it("names, colours and marks the active runs", () => {
    expect(screen.getByText("活跃运行（3）")).toHaveClass("section-title");
    const rows = document.querySelectorAll(".run-item");
    expect([...rows].map((row) => row.querySelector(".run-name")?.textContent)).toEqual([
      "写作会话", "/api/write", "abcdefghijkl",
    ]);
    expect([...rows].map((row) => row.querySelector(".run-status")?.className)).toEqual([
      "run-status running", "run-status completed", "run-status queued",
    ]);
    expect(within(rows[0] as HTMLElement).getByText("采集中")).toHaveClass("run-collecting");
    expect(within(rows[0] as HTMLElement).getByText("12 事件")).toBeInTheDocument();
    expect(within(rows[0] as HTMLElement).getByText("61.2s")).toBeInTheDocument();
    expect(within(rows[1] as HTMLElement).getByText("已入库")).toHaveClass("run-ingested");
  });

  it("highlights fail rates above 0.1 only", () => {
    expect(screen.getByText("10.0%")).not.toHaveClass("cell-warn");
    expect(screen.getByText("11.0%")).toHaveClass("cell-warn");
  });

  it("offers \"查看 →\" only for a pattern with a sample trace", () => {
    const items = document.querySelectorAll(".failure-item");
    expect(items).toHaveLength(2);
    expect(within(items[0] as HTMLElement).getByText("5×")).toHaveClass("failure-count");
    expect(within(items[0] as HTMLElement).getByTitle(FAILURES[0].error_pattern)).toHaveClass("failure-pattern");
    expect(within(items[0] as HTMLElement).getByText("查看 →")).toBeInTheDocument();
    expect(within(items[1] as HTMLElement).queryByText("查看 →")).toBeNull();
  });
});

it.each([
  ["a run", () => document.querySelectorAll(".run-item")[2], "/traces/abcdefghijklmnop"],
  ["a failure pattern's first sample", () => screen.getByText("查看 →"), "/traces/trace-sample-1"],
])("clicking %s opens its trace", async (_, target, path) => {
  serveDashboard();
  const view = renderConsole(["/"]);
  await screen.findByText("总运行数");
  servePage({ [`GET /api/traces${path.slice(7)}`]: new Promise(() => {}) });
  await userEvent.click(target() as HTMLElement);
  expect(view.location()).toBe(path);
});

it("every failed read shows its empty form, without a toast", async () => {
  let refuse = () => {};
  const hostFailure = new Promise<never>((_, reject) => (refuse = () => reject("请求失败: refused")));
  serveDashboard({ overview: FAIL, skills: FAIL, failures: FAIL, runs: () => hostFailure });
  renderConsole(["/"]);
  expect(await screen.findByText("加载监测数据…")).toHaveClass("page-loading");
  await act(async () => refuse());
  await screen.findByText("当前无活跃运行");
  expect(screen.getByText("暂无 skill 统计数据")).toHaveClass("monitor-empty");
  expect(screen.queryByText("常见失败模式")).toBeNull();
  expect(within(card("总运行数")).getByText("0")).toBeInTheDocument();
  expect(within(card("成功率")).getByText("—%")).toBeInTheDocument();
  expect(within(card("成功率")).getByText("错误率 0.0%")).toBeInTheDocument();
  expect(within(card("P50 延迟")).getByText("P90 — / P99 —")).toBeInTheDocument();
  expect(document.querySelector("[data-toast]")).toBeNull();
});

it("reads fall back one by one: a failed overview leaves the lists shown", async () => {
  serveDashboard({ overview: FAIL, failures: ok([]) });
  renderConsole(["/"]);
  await screen.findByText("活跃运行（3）");
  expect(screen.getByText("planner")).toBeInTheDocument();
  expect(within(card("成功率")).getByText("—%")).toBeInTheDocument();
  expect(screen.queryByText("常见失败模式")).toBeNull();
});

describe("odd success answers show the empty forms, never a failed page", () => {
  it.each([
    ["null everywhere", { overview: ok(null), skills: ok(null), failures: ok(null), runs: ok(null) }],
    ["lists as objects, the overview as a list", { overview: ok([]), skills: ok({}), failures: ok({}), runs: ok({}) }],
    ["list entries that are not objects", { skills: ok([null, 3]), failures: ok(["x", null]), runs: ok([null, "r"]) }],
  ])("%s", async (_, replies) => {
    serveDashboard(replies);
    renderConsole(["/"]);
    expect(await screen.findByText("当前无活跃运行")).toHaveClass("monitor-empty");
    expect(screen.getByText("暂无 skill 统计数据")).toHaveClass("monitor-empty");
    expect(screen.queryByText("常见失败模式")).toBeNull();
    expect(screen.queryByText("页面出错")).toBeNull();
  });

  it("a pattern without samples and a run without trace or name are shown as far as they go", async () => {
    serveDashboard({
      failures: ok([{ count: 2, error_pattern: "ValueError" }]),
      runs: ok([{ status: "running", event_count: 1, duration_ms: 5, ingested: false }]),
    });
    const view = renderConsole(["/"]);
    expect(await screen.findByText("活跃运行（1）")).toBeInTheDocument();
    expect(screen.getByText("2×")).toHaveClass("failure-count");
    expect(screen.queryByText("查看 →")).toBeNull();
    const run = document.querySelector(".run-item") as HTMLElement;
    expect(run.querySelector(".run-name")?.textContent).toBe("");
    await userEvent.click(run);
    expect(view.location()).toBe("/");
    expect(screen.queryByText("页面出错")).toBeNull();
  });
});

it("a total of 0 shows the dash as success rate", async () => {
  serveDashboard({ overview: ok({ total: 0, success: 0 }) });
  renderConsole(["/"]);
  expect(await screen.findByText("—%")).toHaveClass("stat-value");
});

describe("reloading", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const tick = () => act(async () => void vi.advanceTimersByTime(5000));

  it("reloads all four every 5 s without showing the loading text again, and stops when left", async () => {
    let runs = RUNS.slice(0, 1);
    serveDashboard({ runs: () => ok(runs) });
    const view = renderConsole(["/"]);
    await screen.findByText("活跃运行（1）");
    expect(readsSent()).toBe(4);

    runs = RUNS;
    await tick();
    expect(readsSent()).toBe(8);
    expect(await screen.findByText("活跃运行（3）")).toBeInTheDocument();
    expect(screen.queryByText("加载监测数据…")).toBeNull();

    await view.go("/tests");
    const sent = readsSent();
    await tick();
    await tick();
    expect(readsSent()).toBe(sent);
  });

  it("an answer that arrives after a later one is not shown", async () => {
    const answers: Array<(reply: [number, string]) => void> = [];
    serveDashboard({ runs: () => new Promise((resolve) => answers.push(resolve)) });
    renderConsole(["/"]);
    await screen.findByText("加载监测数据…");
    // The loading text can show before the page's effect has run: the first read goes out from
    // the effect that starts the period, so the clock moves only once that read is out.
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    await tick();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    await act(async () => answers[1](ok(RUNS)));
    await screen.findByText("活跃运行（3）");
    await act(async () => answers[0](ok([])));
    expect(screen.getByText("活跃运行（3）")).toBeInTheDocument();
  });
});
