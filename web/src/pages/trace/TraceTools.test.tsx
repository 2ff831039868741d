import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { Trace, TraceEvent, TraceNode } from "../../api/traces";
import { callsOf, emit } from "../../test/nativeMock";
import { renderConsole } from "../../test/renderConsole";
import { ok, servePage } from "../../test/servePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

const ID = "trace-0123456789abcdef";

const node = (node_id: string, depth: number, status = "done", label = node_id): TraceNode => ({
  node_id, depth, kind: "agent", label, duration_ms: null, status,
});

// run ─┬ writer ─┬ plan
//      │         └ search (failed)
//      └ editor ── polish
const NODES = [
  node("run", 0), node("writer", 1), node("plan", 2), node("search", 2, "failed"), node("editor", 1), node("polish", 2),
];

const EVENTS: TraceEvent[] = [
  { sequence: 0, type: "agent_start", agent_name: "writer" },
  { sequence: 1, type: "tool_call", agent_name: "writer", tool_name: "web_search" },
  { sequence: 2, type: "llm_call", agent_name: "editor" },
  { sequence: 3, type: "tool_call", agent_name: "editor", tool_name: "style_check" },
  { sequence: 4, type: "tool_error", agent_name: "editor", tool_name: "style_check", error: "超时" },
];

const trace = (status = "done", extra: Partial<Trace> = {}): Trace => ({
  run: { status, duration_ms: 1000, event_count: EVENTS.length, started_at: "2026-03-04T05:06:07Z" },
  nodes: NODES,
  events: EVENTS,
  ...extra,
});

async function openTrace(answer: Trace = trace(), commands: Record<string, unknown> = {}) {
  servePage({ [`GET /api/traces/${ID}`]: ok(answer) }, { stream_request: {}, ...commands });
  const view = renderConsole([`/traces/${ID}`]);
  await screen.findByRole("heading", { name: /^Trace / });
  return view;
}

const treeRows = () => [...document.querySelectorAll(".tree-row")].map((row) => row.getAttribute("data-node-id"));
const eventRows = () => [...document.querySelectorAll(".all-events-row .event-seq")].map((seq) => seq.textContent);
const cursorRow = (css: string) => document.querySelector(`${css}.cursor`);

describe("the whole call tree", () => {
  it("is closed at first and opens below the top-level view with the roots open", async () => {
    await openTrace();
    expect(document.querySelector(".full-tree")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "展开完整调用树" }));
    expect(treeRows()).toEqual(["run", "writer", "editor"]);
    expect(document.querySelectorAll(".node-item")).toHaveLength(3);
    await userEvent.click(screen.getByRole("button", { name: "收起完整调用树" }));
    expect(document.querySelector(".full-tree")).toBeNull();
  });

  it("expands and collapses per node and all at once", async () => {
    await openTrace();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "展开完整调用树" }));
    const writer = document.querySelector('[data-node-id="writer"]') as HTMLElement;
    await user.click(within(writer).getByRole("button", { name: "展开" }));
    expect(treeRows()).toEqual(["run", "writer", "plan", "search", "editor"]);
    await user.click(screen.getByRole("button", { name: "全部折叠" }));
    expect(treeRows()).toEqual(["run"]);
    await user.click(screen.getByRole("button", { name: "全部展开" }));
    expect(treeRows()).toEqual(NODES.map((n) => n.node_id));
    expect(screen.getByText("6 行可见")).toBeInTheDocument();
  });

  it("marks the failed node and its ancestors, and opens the path to it in one step", async () => {
    await openTrace();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "展开完整调用树" }));
    await user.click(screen.getByRole("button", { name: "全部折叠" }));
    await user.click(screen.getByRole("button", { name: "定位失败节点（1）" }));
    expect(treeRows()).toEqual(["run", "writer", "plan", "search", "editor"]);
    expect(cursorRow(".tree-row")).toHaveAttribute("data-node-id", "search");
    const marked = (css: string) => [...document.querySelectorAll(`.tree-row.${css}`)].map((row) => row.getAttribute("data-node-id"));
    expect(marked("failed")).toEqual(["search"]);
    expect(marked("failed-path")).toEqual(["run", "writer"]);
  });

  it("moves with the keyboard: j/k, → opens or steps in, ← closes or steps out, Enter toggles", async () => {
    await openTrace();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "展开完整调用树" }));
    screen.getByRole("list", { name: "完整调用树" }).focus();
    const at = () => cursorRow(".tree-row")?.getAttribute("data-node-id");
    await user.keyboard("jj");
    expect(at()).toBe("writer");
    await user.keyboard("{ArrowRight}");
    expect(treeRows()).toContain("plan");
    await user.keyboard("{ArrowRight}");
    expect(at()).toBe("plan");
    await user.keyboard("{ArrowLeft}");
    expect(at()).toBe("writer");
    await user.keyboard("{ArrowLeft}");
    expect(treeRows()).not.toContain("plan");
    await user.keyboard("{Enter}");
    expect(treeRows()).toContain("plan");
    await user.keyboard("k");
    expect(at()).toBe("run");
  });

  it("leaves Alt+← and Alt+→ to the history: no node opens, closes or takes the cursor", async () => {
    await openTrace();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "展开完整调用树" }));
    screen.getByRole("list", { name: "完整调用树" }).focus();
    await user.keyboard("jj{ArrowRight}");
    const before = treeRows();
    expect(before).toContain("plan");
    await user.keyboard("{Alt>}{ArrowLeft}{/Alt}{Alt>}{ArrowLeft}{/Alt}{Alt>}{ArrowRight}{/Alt}");
    expect(treeRows()).toEqual(before);
    expect(cursorRow(".tree-row")).toHaveAttribute("data-node-id", "writer");
  });

  it("copies a node id from its button and from its context menu", async () => {
    await openTrace();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "展开完整调用树" }));
    const editor = document.querySelector('[data-node-id="editor"]') as HTMLElement;
    await user.click(within(editor).getByRole("button", { name: "复制节点 ID" }));
    expect(await navigator.clipboard.readText()).toBe("editor");
    await user.pointer({ keys: "[MouseRight]", target: document.querySelector('[data-node-id="writer"]') as HTMLElement });
    await user.click(screen.getByRole("menuitem", { name: "复制节点 ID" }));
    expect(await navigator.clipboard.readText()).toBe("writer");
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("every event", () => {
  async function showAll(answer?: Trace) {
    await openTrace(answer);
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "显示全部事件" }));
    return user;
  }

  it("sits beside the last-100 view and filters by type chips with counts", async () => {
    const user = await showAll();
    expect(document.querySelector(".event-stream")).toBeNull();
    const chips = [...document.querySelectorAll(".type-chip")].map((chip) => chip.textContent);
    expect(chips).toEqual(["全部 5", "agent_start 1", "tool_call 2", "llm_call 1", "tool_error 1"]);
    await user.click(screen.getByRole("button", { name: "tool_call 2" }));
    await user.click(screen.getByRole("button", { name: "tool_error 1" }));
    expect(eventRows()).toEqual(["#1", "#3", "#4"]);
    await user.click(screen.getByRole("button", { name: "全部 5" }));
    expect(eventRows()).toHaveLength(5);
    await user.click(screen.getByRole("button", { name: "仅显示最近 100 条" }));
    expect(document.querySelectorAll(".event-stream .event-line")).toHaveLength(5);
  });

  it("searches agent, tool and error, highlights the matches, and steps with Enter and Shift+Enter", async () => {
    const user = await showAll();
    const search = screen.getByPlaceholderText(/^搜索 agent/);
    await user.type(search, "STYLE");
    await waitFor(() => expect(screen.getByText("1 / 2")).toBeInTheDocument());
    expect([...document.querySelectorAll(".search-hit")].map((mark) => mark.textContent)).toEqual(["style", "style"]);
    const at = () => cursorRow(".all-events-row")?.querySelector(".event-seq")?.textContent;
    expect(at()).toBe("#3");
    await user.keyboard("{Enter}");
    expect([at(), screen.getByText("2 / 2").textContent]).toEqual(["#4", "2 / 2"]);
    await user.keyboard("{Enter}");
    expect(at()).toBe("#3");
    await user.keyboard("{Shift>}{Enter}{/Shift}");
    expect(at()).toBe("#4");
    await user.clear(search);
    await user.type(search, "没有");
    await waitFor(() => expect(screen.getByText("无匹配")).toBeInTheDocument());
  });

  it.each([
    ["an error that is an object", { error: { code: 504, message: "超时" } }, ".event-error", '{"code":504,"message":"超时"}', "超时"],
    ["a numeric agent name", { agent_name: 42 }, ".event-agent", "42", "42"],
    ["a numeric tool name", { tool_name: 7 }, ".event-tool", "7", "7"],
  ])("an event with %s shows it as text, in both views and while searching", async (_, odd, css, text, searched) => {
    const user = await showAll(trace("done", { events: [{ sequence: 0, type: "tool_error", ...odd } as unknown as TraceEvent] }));
    await user.type(screen.getByPlaceholderText(/^搜索 agent/), searched);
    await waitFor(() => expect(screen.getByText("1 / 1")).toBeInTheDocument());
    expect(document.querySelector(`.all-events-row ${css}`)?.textContent).toBe(text);
    expect(document.querySelector(".search-hit")?.textContent).toBe(searched);
    await user.click(screen.getByRole("button", { name: "仅显示最近 100 条" }));
    expect(document.querySelector(`.event-line ${css}`)?.textContent).toBe(text);
  });

  it("moves with j/k and opens an event's JSON with Enter, also with nothing focused", async () => {
    const user = await showAll();
    (document.activeElement as HTMLElement).blur();
    await user.keyboard("jjj");
    expect(cursorRow(".all-events-row")?.querySelector(".event-seq")?.textContent).toBe("#2");
    await user.keyboard("{Enter}");
    expect(JSON.parse(document.querySelector(".events-json")?.textContent ?? "")).toEqual(EVENTS[2]);
    await user.click(within(document.querySelector(".events-detail") as HTMLElement).getByRole("button", { name: "复制事件 JSON" }));
    expect(JSON.parse(await navigator.clipboard.readText())).toEqual(EVENTS[2]);
  });

  it("takes live events as they arrive, counted in their chips", async () => {
    servePage({ [`GET /api/traces/${ID}`]: ok(trace("running")) }, { stream_request: {} });
    renderConsole([`/traces/${ID}`]);
    await userEvent.click(await screen.findByRole("button", { name: "显示全部事件" }));
    await waitFor(() => expect(callsOf("stream_request")).toHaveLength(1));
    const id = (callsOf("stream_request")[0].request as { stream_id: string }).stream_id;
    const live = { sequence: 5, type: "tool_call", tool_name: "web_search" };
    await act(async () => emit("sse_chunk", { stream_id: id, chunk: `data: ${JSON.stringify(live)}\n\n` }));
    await waitFor(() => expect(eventRows()).toEqual(["#0", "#1", "#2", "#3", "#4", "#5"]));
    expect(screen.getByRole("button", { name: "tool_call 3" })).toBeInTheDocument();
    expect(screen.getByText("事件流（6）")).toBeInTheDocument();
  });
});

describe("for the keyboard and the screen reader", () => {
  it("labels the event search box", async () => {
    await openTrace();
    await userEvent.click(screen.getByRole("button", { name: "显示全部事件" }));
    expect(screen.getByRole("textbox", { name: "搜索事件" })).toHaveAttribute("placeholder", expect.stringMatching(/^搜索 agent/));
  });

  it.each([
    ["the whole call tree", "Escape", "展开完整调用树", "完整调用树", '[data-node-id="writer"]', "{Escape}"],
    ["every event", "Escape", "显示全部事件", "全部事件", ".all-events-row", "{Escape}"],
    ["every event", "a chosen item", "显示全部事件", "全部事件", ".all-events-row", "{Enter}"],
  ])("the context menu of %s gives the focus back to the list on %s", async (_, __, show, list, row, key) => {
    await openTrace();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: show }));
    screen.getByRole("list", { name: list }).focus();
    await user.pointer({ keys: "[MouseRight]", target: document.querySelector(row) as HTMLElement });
    expect(screen.getAllByRole("menuitem")[0]).toHaveFocus();
    await user.keyboard(key);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByRole("list", { name: list })).toHaveFocus();
  });
});

describe("trace id and file", () => {
  it("copies the trace id from the header and from the title's menu", async () => {
    await openTrace();
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "复制 ID" }));
    expect(await navigator.clipboard.readText()).toBe(ID);
    expect(await screen.findByText("已复制 Trace ID")).toBeInTheDocument();
    await navigator.clipboard.writeText("");
    await user.pointer({ keys: "[MouseRight]", target: screen.getByRole("heading", { name: /^Trace / }) });
    await user.click(screen.getByRole("menuitem", { name: "复制 Trace ID" }));
    expect(await navigator.clipboard.readText()).toBe(ID);
  });

  it("hands the whole trace with its live events to the host's save dialog", async () => {
    await openTrace(trace(), { save_text_file: { saved: true, file_name: "mine.json" } });
    await userEvent.click(screen.getByRole("button", { name: "保存 JSON" }));
    expect(await screen.findByText("已保存：mine.json")).toBeInTheDocument();
    const [args] = callsOf("save_text_file");
    expect(args.suggested_name).toBe(`trace-${ID}.json`);
    expect(JSON.parse(args.text as string)).toEqual({ trace_id: ID, ...trace() });
  });

  it.each([
    ["a cancelled dialog says nothing", { saved: false }, null],
    ["a host failure shows the host's text", () => Promise.reject("保存失败: 磁盘已满"), "保存失败: 磁盘已满"],
  ])("%s", async (_, reply, message) => {
    await openTrace(trace(), { save_text_file: reply });
    await userEvent.click(screen.getByRole("button", { name: "保存 JSON" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "保存 JSON" })).toBeEnabled());
    if (message) expect(await screen.findByText(message)).toBeInTheDocument();
    else expect(document.querySelector("[data-toast]")).toBeNull();
  });
});

it("names the saved file by the id's safe characters", async () => {
  const { traceFileName } = await import("./traceExport");
  expect(traceFileName("../a b/c")).toBe("trace-.._a_b_c.json");
});

describe("comparing with another trace", () => {
  const OTHER = "trace-other-000000000";
  const catalog = { "GET /api/traces?limit=50": ok([{ trace_id: ID, status: "done" }, { trace_id: OTHER, status: "failed" }]) };

  async function openPicker() {
    servePage({ [`GET /api/traces/${ID}`]: ok(trace()), ...catalog }, { stream_request: {} });
    const view = renderConsole([`/traces/${ID}`]);
    await screen.findByRole("heading", { name: /^Trace / });
    await userEvent.click(screen.getByRole("button", { name: "对比…" }));
    return view;
  }

  it("picks the other trace by the beginning of its id and opens the comparison, this trace as the baseline", async () => {
    const view = await openPicker();
    const user = userEvent.setup();
    const field = screen.getByRole("textbox", { name: "对比的 trace" });
    expect(field).toHaveFocus();
    await user.type(field, "trace-");
    // The trace open here is never offered.
    await waitFor(() => expect(within(screen.getByRole("listbox", { name: "可对比的 trace" })).getAllByRole("option")).toHaveLength(1));
    await user.keyboard("{Enter}");
    expect(view.location()).toBe(`/compare/${ID}/${OTHER}`);
  });

  it("says when nothing matches, and closes on Escape", async () => {
    await openPicker();
    const user = userEvent.setup();
    await user.type(screen.getByRole("textbox", { name: "对比的 trace" }), "zz");
    expect(await screen.findByText("至少输入 3 个字符")).toBeInTheDocument();
    await user.type(screen.getByRole("textbox", { name: "对比的 trace" }), "z");
    expect(await screen.findByText("没有匹配的 trace")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("textbox", { name: "对比的 trace" })).toBeNull();
    expect(screen.getByRole("button", { name: "对比…" })).toBeInTheDocument();
  });
});

describe("where the time went", () => {
  const timed = (node_id: string, depth: number, kind: string, duration_ms: number, extra: Partial<TraceNode> = {}): TraceNode => ({
    node_id, depth, kind, label: node_id, duration_ms, status: "done", ...extra,
  });
  // run 10s ─┬ writer 6s ─┬ plan (qwen) 2s
  //          │            └ search 3s
  //          └ editor 3s ── polish 1s
  const TIMED = [
    timed("run", 0, "run", 10_000),
    timed("writer", 1, "agent", 6000, { agent_name: "writer" }),
    timed("plan", 2, "llm", 2000, { agent_name: "writer", model_name: "qwen" }),
    timed("search", 2, "tool", 3000, { agent_name: "writer", tool_name: "web_search" }),
    timed("editor", 1, "agent", 3000, { agent_name: "editor" }),
    timed("polish", 2, "tool", 1000, { agent_name: "editor", tool_name: "style_check" }),
  ];
  const bars = () =>
    [...document.querySelectorAll(".breakdown-row")].map((row) =>
      [".breakdown-name", ".breakdown-value", ".breakdown-share"].map((css) => row.querySelector(css)?.textContent).join(" "),
    );

  it("is closed at first, sums self and total time per agent, tool and model, and narrows the whole tree on a click", async () => {
    await openTrace(trace("done", { nodes: TIMED }));
    const user = userEvent.setup();
    expect(document.querySelector(".time-breakdown")).toBeNull();
    await user.click(screen.getByRole("button", { name: "耗时分布" }));
    expect(bars()).toEqual(["writer 6.0s 60.0%", "editor 3.0s 30.0%"]);
    await user.click(screen.getByRole("button", { name: "按工具" }));
    expect(bars()).toEqual(["web_search 3.0s 30.0%", "style_check 1.0s 10.0%"]);
    await user.click(screen.getByRole("button", { name: "按模型" }));
    expect(bars()).toEqual(["qwen 2.0s 20.0%"]);
    await user.click(screen.getByRole("button", { name: "按 Agent" }));
    await user.click(screen.getByRole("button", { name: "总耗时" }));
    expect(bars()).toEqual(["writer 6.0s 60.0%", "editor 3.0s 30.0%"]);

    await user.click(screen.getByRole("button", { name: "按工具" }));
    await user.click(within(document.querySelector(".time-breakdown") as HTMLElement).getByText("web_search"));
    expect(treeRows()).toEqual(["run", "writer", "search"]);
    expect(screen.getByText(/仅显示 web_search（1 个节点）/)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "显示全部" }));
    expect(treeRows()).toEqual(["run", "writer", "plan", "search", "editor"]);
  });
});
