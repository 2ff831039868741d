import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { callsOf } from "../../test/nativeMock";
import { renderConsole } from "../../test/renderConsole";
import { apiCalls, ok, servePage } from "../../test/servePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

const listPath = (status: string) => `/api/tests?${new URLSearchParams({ status, page: "1", page_size: "50" })}`;
const LIST_ALL = `GET ${listPath("全部")}`;
const AGENTS = "GET /api/tests/agents";

const test = (status: string, extra: object = {}) => ({
  test_id: `id-${status}-0123456789`,
  case_id: `case-${status}`,
  version_type: "working",
  status,
  created_at: "2026-03-04T05:06:07.891Z",
  ...extra,
});

const WITH_SNAPSHOTS = ok({ agents: [{ type: "working", version: 0 }, { type: "snapshot", version: 3 }, { type: "snapshot", version: 7 }] });

function serveBench(api: Record<string, unknown> = {}) {
  servePage({ [LIST_ALL]: ok({ tests: [], total: 0 }), [AGENTS]: WITH_SNAPSHOTS, ...api });
}

async function openBench() {
  const view = renderConsole(["/tests"]);
  await screen.findByText("新建测试");
  return view;
}

const row = (caseId: string) => screen.getByText(caseId).closest("tr") as HTMLElement;
const actionsOf = (caseId: string) =>
  [...row(caseId).querySelectorAll(".test-actions > *")].map((element) => element.textContent);
const createBodies = () =>
  callsOf("http_request")
    .map(({ request }) => request as { method: string; path: string; body: unknown })
    .filter((request) => request.method === "POST" && request.path.endsWith("/api/tests"))
    .map((request) => request.body);

describe("the list", () => {
  it.each([
    ["failed", { trace_id: "tr-1", error: "模型超时" }, "失败", ["查看", "重试", "删除", "⚠"]],
    ["pending", {}, "待执行", ["停止"]],
    ["running", { trace_id: "tr-2" }, "运行中", ["查看", "停止"]],
    ["done", { trace_id: "tr-3" }, "完成", ["查看", "删除"]],
    ["cancelled", {}, "已取消", ["删除"]],
    ["archived", {}, "archived", []],
  ])("a %s test is labelled and offers its actions", async (status, extra, label, actions) => {
    serveBench({ [LIST_ALL]: ok({ tests: [test(status, extra)] }) });
    await openBench();
    expect(within(row(`case-${status}`)).getByText(label)).toHaveClass("session-status", status);
    expect(actionsOf(`case-${status}`)).toEqual(actions);
  });

  it("shows the version, the cut creation time, the error as tooltip, and opens the trace", async () => {
    serveBench({
      [LIST_ALL]: ok({ tests: [test("failed", { trace_id: "tr-9", error: "模型超时", version_type: "snapshot", version_id: 3 })] }),
      "GET /api/traces/tr-9": () => new Promise(() => {}),
    });
    const view = await openBench();
    const cells = [...row("case-failed").querySelectorAll("td")].map((cell) => cell.textContent);
    expect(cells.slice(1, 4)).toEqual(["v3", "失败", "2026-03-04 05:06:07"]);
    expect(screen.getByText("⚠")).toHaveAttribute("title", "模型超时");
    await userEvent.click(screen.getByText("查看"));
    expect(view.location()).toBe("/traces/tr-9");
  });

  it("failed reloads show the empty forms without a toast", async () => {
    serveBench({ [LIST_ALL]: [500, "boom"], [AGENTS]: () => { throw "请求失败"; } });
    renderConsole(["/tests"]);
    expect(await screen.findByText("暂无测试记录")).toHaveClass("monitor-empty");
    expect(screen.getAllByRole("option").map((option) => option.textContent).slice(0, 1)).toEqual(["working（未固化）"]);
    expect(screen.queryByText("snapshot（快照）")).toBeNull();
    expect(document.querySelector("[data-toast]")).toBeNull();
  });
});

describe("odd success answers show the empty forms", () => {
  it.each([
    ["a list without tests, agents without agents", ok({ total: 0 }), ok({})],
    ["null answers", ok(null), ok(null)],
    ["entries that are not objects, a snapshot without its version", ok({ tests: [null, 1] }), ok({ agents: [null, { type: "snapshot" }] })],
  ])("%s", async (_, list, agents) => {
    serveBench({ [LIST_ALL]: list, [AGENTS]: agents });
    renderConsole(["/tests"]);
    expect(await screen.findByText("暂无测试记录")).toHaveClass("monitor-empty");
    expect(within(screen.getByLabelText("版本类型")).getAllByRole("option").map((o) => o.textContent)).toEqual(["working（未固化）"]);
  });
});

describe("starting a test", () => {
  it("refuses a case id of spaces and sends nothing", async () => {
    serveBench();
    await openBench();
    const user = userEvent.setup();
    await user.type(screen.getByPlaceholderText("case-001"), "   ");
    await user.click(screen.getByRole("button", { name: "启动测试" }));
    expect(await screen.findByText("请填写 case_id")).toBeInTheDocument();
    expect(createBodies()).toEqual([]);
  });

  it.each([
    ["working", null, { case_id: "case-7", version_type: "working" }],
    ["snapshot", "v7", { case_id: "case-7", version_type: "snapshot", version_id: 7 }],
    ["snapshot", null, { case_id: "case-7", version_type: "snapshot" }],
  ])("a %s test with version %s sends %j", async (type, version, body) => {
    serveBench({ "POST /api/tests": ok({ test_id: "abcdef0123456" }) });
    await openBench();
    const user = userEvent.setup();
    expect(screen.queryByText("快照版本")).toBeNull();
    await user.type(screen.getByPlaceholderText("case-001"), "  case-7 ");
    await user.selectOptions(screen.getByLabelText("版本类型"), type);
    if (version) await user.selectOptions(screen.getByLabelText("快照版本"), version);
    await user.click(screen.getByRole("button", { name: "启动测试" }));
    expect(await screen.findByText("测试已启动：abcdef01")).toBeInTheDocument();
    expect(createBodies()).toEqual([body]);
    expect(screen.getByPlaceholderText("case-001")).toHaveValue("");
    expect(screen.getByLabelText("版本类型")).toHaveValue(type);
  });

  it("offers the snapshot versions in the server's order", async () => {
    serveBench();
    await openBench();
    await userEvent.selectOptions(screen.getByLabelText("版本类型"), "snapshot");
    const options = within(screen.getByLabelText("快照版本")).getAllByRole("option");
    expect(options.map((option) => [option.textContent, option.getAttribute("value")])).toEqual([
      ["选择版本…", ""], ["v3", "3"], ["v7", "7"],
    ]);
  });

  it("disables the form while starting and reloads the list after", async () => {
    let answer: (reply: unknown) => void = () => {};
    serveBench({ "POST /api/tests": () => new Promise((resolve) => (answer = resolve)) });
    await openBench();
    const user = userEvent.setup();
    await user.type(screen.getByPlaceholderText("case-001"), "case-1{Enter}");
    expect(screen.getByRole("button", { name: "启动中…" })).toBeDisabled();
    expect(screen.getByPlaceholderText("case-001")).toBeDisabled();
    const listed = apiCalls().filter((call) => call === LIST_ALL).length;
    await act(async () => answer(ok({ test_id: "t-12345678" })));
    expect(screen.getByRole("button", { name: "启动测试" })).toBeEnabled();
    expect(apiCalls().filter((call) => call === LIST_ALL).length).toBe(listed + 1);
  });

  it.each([
    ["without test_id", ok({ status: "pending" })],
    ["of null", ok(null)],
  ])("a success answer %s still counts as started, with \"?\" for the id", async (_, reply) => {
    serveBench({ "POST /api/tests": reply });
    await openBench();
    const listed = apiCalls().filter((call) => call === LIST_ALL).length;
    await userEvent.type(screen.getByPlaceholderText("case-001"), "case-1{Enter}");
    expect(await screen.findByText("测试已启动：?")).toBeInTheDocument();
    expect(screen.getByPlaceholderText("case-001")).toHaveValue("");
    expect(apiCalls().filter((call) => call === LIST_ALL).length).toBe(listed + 1);
    expect(document.querySelector('[data-toast][data-type="error"]')).toBeNull();
  });

  it.each([
    ["a refusal shows the server's text", () => [409, "case 不存在"], "case 不存在"],
    ["a host failure shows the fallback", () => { throw "请求失败: refused"; }, "启动测试失败"],
  ])("%s and keeps the case id", async (_, reply, message) => {
    serveBench({ "POST /api/tests": reply });
    await openBench();
    await userEvent.type(screen.getByPlaceholderText("case-001"), "case-1{Enter}");
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.getByPlaceholderText("case-001")).toHaveValue("case-1");
  });
});

describe("snapshot choices that disappear on a reload", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ["every snapshot version goes", { agents: [{ type: "working", version: 0 }] }, "working", { case_id: "case-7", version_type: "working" }],
    ["the chosen version goes", { agents: [{ type: "snapshot", version: 3 }] }, "snapshot", { case_id: "case-7", version_type: "snapshot" }],
  ])("%s: the form shows and sends only what is offered", async (_, agents, type, body) => {
    let agentsReply = WITH_SNAPSHOTS;
    serveBench({ [AGENTS]: () => agentsReply, "POST /api/tests": ok({ test_id: "abcdef0123456" }) });
    await openBench();
    const user = userEvent.setup();
    await user.selectOptions(screen.getByLabelText("版本类型"), "snapshot");
    await user.selectOptions(screen.getByLabelText("快照版本"), "v7");

    agentsReply = ok(agents);
    await act(async () => void vi.advanceTimersByTime(5000));
    await waitFor(() => expect(screen.getByLabelText("版本类型")).toHaveValue(type));
    if (type === "snapshot") expect(screen.getByLabelText("快照版本")).toHaveValue("");
    else expect(screen.queryByText("快照版本")).toBeNull();

    await user.type(screen.getByPlaceholderText("case-001"), "case-7{Enter}");
    await screen.findByText("测试已启动：abcdef01");
    expect(createBodies()).toEqual([body]);
  });
});

describe("row actions", () => {
  const FAILED = test("failed");
  const RUNNING = test("running");

  it.each([
    ["重试", "POST", `/api/tests/${FAILED.test_id}/retry`, ok({ test_id: "new-test-000" }), "已重试：new-test"],
    ["重试", "POST", `/api/tests/${FAILED.test_id}/retry`, ok({}), "已重试：?"],
    ["停止", "POST", `/api/tests/${RUNNING.test_id}/stop`, ok({}), "已停止"],
    ["删除", "DELETE", `/api/tests/${FAILED.test_id}`, ok({}), "已删除"],
  ])("%s sends its request, confirms in a toast and reloads", async (label, method, path, reply, message) => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    serveBench({ [LIST_ALL]: ok({ tests: [FAILED, RUNNING] }), [`${method} ${path}`]: reply });
    await openBench();
    const listed = apiCalls().filter((call) => call === LIST_ALL).length;
    await userEvent.click(screen.getByRole("button", { name: label }));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(apiCalls()).toContain(`${method} ${path}`);
    expect(apiCalls().filter((call) => call === LIST_ALL).length).toBe(listed + 1);
  });

  it("asks before deleting, and a declined question sends nothing", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    serveBench({ [LIST_ALL]: ok({ tests: [FAILED] }) });
    await openBench();
    await userEvent.click(screen.getByRole("button", { name: "删除" }));
    expect(confirm).toHaveBeenCalledWith("确认删除此测试记录？");
    expect(apiCalls().filter((call) => call.startsWith("DELETE"))).toEqual([]);
  });

  it.each([
    ["a refusal shows the server's text", [409, "测试已结束"], "测试已结束"],
    ["a host failure shows the fallback", () => { throw "请求失败"; }, "停止失败"],
  ])("%s and does not reload", async (_, reply, message) => {
    serveBench({ [LIST_ALL]: ok({ tests: [RUNNING] }), [`POST /api/tests/${RUNNING.test_id}/stop`]: reply });
    await openBench();
    const listed = apiCalls().filter((call) => call === LIST_ALL).length;
    await userEvent.click(screen.getByRole("button", { name: "停止" }));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(apiCalls().filter((call) => call === LIST_ALL).length).toBe(listed);
  });
});

describe("the filter", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

  it("a change reloads at once with the chosen status and restarts the 5 s period", async () => {
    const LIST_RUNNING = `GET ${listPath("running")}`;
    serveBench({ [LIST_RUNNING]: ok({ tests: [test("running")] }) });
    await openBench();
    const lists = () => apiCalls().filter((call) => call.startsWith("GET /api/tests?"));
    expect(lists()).toEqual([LIST_ALL]);

    await wait(3000);
    await userEvent.selectOptions(screen.getByLabelText("状态："), "running");
    expect(await screen.findByText("case-running")).toBeInTheDocument();
    expect(lists()).toEqual([LIST_ALL, LIST_RUNNING]);

    await wait(4999);
    expect(lists()).toHaveLength(2);
    await wait(1);
    expect(lists()).toEqual([LIST_ALL, LIST_RUNNING, LIST_RUNNING]);
  });

  it("offers every status and \"全部\" as its own value", async () => {
    serveBench();
    await openBench();
    const options = within(screen.getByLabelText("状态：")).getAllByRole("option");
    expect(options.map((option) => [option.textContent, option.getAttribute("value")])).toEqual([
      ["全部", "全部"], ["待执行", "pending"], ["运行中", "running"], ["完成", "done"], ["失败", "failed"],
    ]);
  });
});

describe("the keyboard", () => {
  const TESTS = [test("done", { trace_id: "tr-done" }), test("pending"), test("failed", { trace_id: "tr-failed" })];
  const cursorCase = () => document.querySelector("tr.kbd-cursor td")?.textContent;

  it("j/k move through the rows and Enter opens the trace of the test under the cursor", async () => {
    serveBench({ [LIST_ALL]: ok({ tests: TESTS }), "GET /api/traces/tr-failed": () => new Promise(() => {}) });
    const view = await openBench();
    const user = userEvent.setup();
    // The focus is where the operator left it, on the navigation entry that opened the page:
    // moving through the list takes it, so that Enter opens a row, not the entry again.
    screen.getByRole("link", { name: /单次测试/ }).focus();
    await user.keyboard("j");
    expect(cursorCase()).toBe("case-done");
    await user.keyboard("jjj");
    expect(cursorCase()).toBe("case-failed");
    await user.keyboard("k{ArrowDown}");
    expect(cursorCase()).toBe("case-failed");
    await user.keyboard("{Enter}");
    expect(view.location()).toBe("/traces/tr-failed");
  });

  it("the arrows, Home and End scroll the page until the list has the focus, then move its cursor", async () => {
    serveBench({ [LIST_ALL]: ok({ tests: TESTS }) });
    await openBench();
    for (const focused of [document.body, screen.getByRole("link", { name: /单次测试/ })]) {
      focused.focus();
      for (const key of ["ArrowDown", "ArrowUp", "End", "Home"]) {
        // Not cancelled: the web view scrolls the page.
        expect(fireEvent.keyDown(focused, { key }), key).toBe(true);
        expect(cursorCase()).toBeUndefined();
      }
    }
    const user = userEvent.setup();
    await user.keyboard("j{End}");
    expect(cursorCase()).toBe("case-failed");
    await user.keyboard("{Home}{ArrowDown}");
    expect(cursorCase()).toBe("case-pending");
  });

  it("Enter on a test without a trace stays, and keys typed into a field move nothing", async () => {
    serveBench({ [LIST_ALL]: ok({ tests: TESTS }) });
    const view = await openBench();
    const user = userEvent.setup();
    await user.keyboard("jj{Enter}");
    expect([cursorCase(), view.location()]).toEqual(["case-pending", "/tests"]);
    await user.type(screen.getByPlaceholderText("case-001"), "jk");
    expect(cursorCase()).toBe("case-pending");
  });

  it("a test opened by its id starts under the cursor, and the cursor stays on it across reloads", async () => {
    let tests = TESTS;
    serveBench({ [LIST_ALL]: () => ok({ tests }) });
    const view = renderConsole(["/"]);
    await screen.findByRole("navigation");
    await view.go("/tests", { open: TESTS[1].test_id });
    await screen.findByText("case-pending");
    expect(cursorCase()).toBe("case-pending");
    tests = [test("running"), ...TESTS];
    // Another filter that shows nothing, then every test again, now with a new one on top.
    await userEvent.selectOptions(screen.getByLabelText("状态："), "done");
    await screen.findByText("暂无测试记录");
    await userEvent.selectOptions(screen.getByLabelText("状态："), "全部");
    await screen.findByText("case-running");
    expect(cursorCase()).toBe("case-pending");
  });
});
