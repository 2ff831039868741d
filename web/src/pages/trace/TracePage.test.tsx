import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { Trace, TraceEvent, TraceNode } from "../../api/traces";
import { callsOf, emit, listenerCount } from "../../test/nativeMock";
import { renderConsole } from "../../test/renderConsole";
import { apiCalls, ok, servePage } from "../../test/servePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

const ID = "trace-0123456789abcdef";

const events = (count: number, from = 0): TraceEvent[] =>
  Array.from({ length: count }, (_, i) => ({ sequence: from + i, type: "step" }));

const nodes = (count: number, shallow: number): TraceNode[] =>
  Array.from({ length: count }, (_, i) => ({
    node_id: `n${i}`, depth: i < shallow ? i % 2 : 2 + (i % 3), kind: "tool", tool_name: `tool-${i}`, duration_ms: null, status: "ok",
  }));

const trace = (run: Partial<Trace["run"]>, extra: Partial<Trace> = {}): Trace => ({
  run: { status: "done", duration_ms: 1234, event_count: 3, started_at: "2026-03-04T05:06:07.5Z", ...run },
  ...extra,
});

function serveTrace(...answers: unknown[]) {
  let call = 0;
  servePage(
    {
      [`GET /api/traces/${ID}`]: () => {
        const answer = answers[Math.min(call++, answers.length - 1)];
        return typeof answer === "function" ? answer() : answer;
      },
    },
    { stream_request: {} },
  );
}

async function openTrace(...answers: unknown[]) {
  serveTrace(...answers);
  const view = renderConsole(["/tests", `/traces/${ID}`]);
  await waitFor(() => {
    expect(document.querySelector(".trace-page")).not.toBeNull();
    expect(screen.queryByText("加载 trace…")).toBeNull();
  });
  return view;
}

const item = (label: string) => screen.getByText(label).closest(".summary-item") as HTMLElement;
const lines = () => [...document.querySelectorAll(".event-line")].map((line) => line.querySelector(".event-seq")?.textContent);
const traceLoads = () => apiCalls().filter((call) => call === `GET /api/traces/${ID}`).length;

describe("a finished trace", () => {
  it("shows the header and the summary, and is not followed", async () => {
    await openTrace(ok(trace({ status: "failed", duration_ms: 0, event_count: 7, error: "模型超时" })));
    expect(screen.getByRole("heading", { name: "Trace trace-012345…" })).toBeInTheDocument();
    expect(within(item("状态")).getByText("failed")).toHaveClass("session-status", "failed");
    expect(within(item("耗时")).getByText("0.0s")).toBeInTheDocument();
    expect(within(item("事件数")).getByText("7")).toBeInTheDocument();
    expect(within(item("开始")).getByText("2026-03-04 05:06:07")).toBeInTheDocument();
    expect(within(item("错误")).getByText("模型超时")).toHaveClass("summary-error");
    expect(document.querySelector(".streaming-badge")).toBeNull();
    expect(callsOf("stream_request")).toEqual([]);
  });

  it("shows dashes for a missing duration and start, and no error item for an empty error", async () => {
    await openTrace(ok(trace({ duration_ms: null, started_at: "", error: "" })));
    expect(within(item("耗时")).getByText("—")).toBeInTheDocument();
    expect(within(item("开始")).getByText("—")).toBeInTheDocument();
    expect(screen.queryByText("错误")).toBeNull();
    expect(screen.queryByText(/调用树/)).toBeNull();
    expect(screen.queryByText(/事件流/)).toBeNull();
  });

  it("\"← 返回\" goes to \"/\" with a new history entry", async () => {
    const view = await openTrace(ok(trace({})));
    await userEvent.click(screen.getByRole("button", { name: "← 返回" }));
    expect(view.location()).toBe("/");
    await view.back();
    expect(view.location()).toBe(`/traces/${ID}`);
  });
});

describe("the call tree", () => {
  it("shows only depths 0 and 1 of 25 nodes, with the hint", async () => {
    await openTrace(ok(trace({}, { nodes: nodes(25, 5) })));
    expect(screen.getByText("调用树（25 节点）")).toHaveClass("section-title");
    expect(document.querySelectorAll(".node-item")).toHaveLength(5);
    expect(screen.getByText("仅展示顶层节点（共 25 个）")).toHaveClass("tree-hint");
  });

  it("gives no hint for 15 nodes, whatever their depths", async () => {
    await openTrace(ok(trace({}, { nodes: nodes(15, 0) })));
    expect(screen.getByText("调用树（15 节点）")).toBeInTheDocument();
    expect(document.querySelectorAll(".node-item")).toHaveLength(0);
    expect(document.querySelector(".tree-hint")).toBeNull();
  });

  it("shows a row's icon, name, failure mark, model and duration", async () => {
    const row: TraceNode = {
      node_id: "a", depth: 1, kind: "llm", agent_name: "writer", duration_ms: 2500, status: "failed", model_name: "qwen-max",
    };
    await openTrace(ok(trace({}, { nodes: [row] })));
    const element = document.querySelector(".node-item") as HTMLElement;
    expect(element).toHaveClass("depth-1", "kind-llm");
    expect([...element.children].map((child) => child.textContent)).toEqual(["💭", "writer", "✗", "qwen-max", "2.5s"]);
  });
});

describe("the event box", () => {
  it("counts 150 events and shows the last 100", async () => {
    await openTrace(ok(trace({}, { events: events(150) })));
    expect(screen.getByText("事件流（150）")).toBeInTheDocument();
    expect(lines()).toHaveLength(100);
    expect([lines()[0], lines().at(-1)]).toEqual(["#50", "#149"]);
  });

  it("shows an event's agent, tool and error, classed by its type", async () => {
    const event = { sequence: 4, type: "error", agent_name: "writer", tool_name: "search", error: "超时" };
    await openTrace(ok(trace({}, { events: [event] })));
    const line = document.querySelector(".event-line") as HTMLElement;
    expect(line).toHaveClass("event-error");
    expect(within(line).getByText("writer")).toHaveClass("event-agent");
    expect(within(line).getByText("search")).toHaveClass("event-tool");
    expect(within(line).getByText("超时")).toHaveClass("event-error");
  });

  it("opens a trace of 5,000 nodes and 20,000 events with only what the page shows", async () => {
    await openTrace(ok(trace({}, { nodes: nodes(5000, 40), events: events(20_000) })));
    expect(document.querySelectorAll(".node-item")).toHaveLength(40);
    expect(screen.getByText("事件流（20000）")).toBeInTheDocument();
    expect(lines()).toHaveLength(100);
  });
});

it.each([
  ["a refusal shows the server's text", [404, "trace 未找到"], "trace 未找到"],
  ["a host failure shows the fallback", () => { throw "请求失败: refused"; }, "读取 trace 失败"],
])("a trace that cannot be loaded: %s", async (_, answer, message) => {
  await openTrace(answer);
  expect(await screen.findByText(message)).toBeInTheDocument();
  expect(screen.getByText("trace 不存在")).toHaveClass("monitor-empty");
});

describe("odd success answers", () => {
  it.each([
    ["without run", ok({ nodes: [], events: [] })],
    ["with a run that is not an object", ok({ run: "done" })],
    ["of null", ok(null)],
  ])("a trace %s is one that does not exist", async (_, answer) => {
    await openTrace(answer);
    expect(screen.getByText("trace 不存在")).toHaveClass("monitor-empty");
    expect(callsOf("stream_request")).toEqual([]);
  });

  it("nodes and events that are not lists, or hold entries that are not objects, are left out", async () => {
    await openTrace(ok({ run: trace({}).run, nodes: { n: 1 }, events: null }));
    expect(within(item("状态")).getByText("done")).toBeInTheDocument();
    expect(screen.queryByText(/调用树/)).toBeNull();
    expect(screen.queryByText(/事件流/)).toBeNull();
  });

  it("entries that are not objects are dropped from the lists", async () => {
    await openTrace(ok(trace({}, { nodes: [null, nodes(1, 1)[0]] as never, events: [5, ...events(2)] as never })));
    expect(screen.getByText("调用树（1 节点）")).toBeInTheDocument();
    expect(screen.getByText("事件流（2）")).toBeInTheDocument();
  });
});

describe("following a running trace", () => {
  async function streamId(): Promise<string> {
    await waitFor(() => expect(callsOf("stream_request")).toHaveLength(1));
    return (callsOf("stream_request")[0].request as { stream_id: string }).stream_id;
  }

  const send = (id: string, ...values: unknown[]) =>
    act(async () => {
      emit("sse_chunk", { stream_id: id, chunk: values.map((value) => `data: ${JSON.stringify(value)}\n\n`).join("") });
    });

  const liveMark = () => document.querySelector(".streaming-badge");

  it.each(["running", "awaiting_input"])("a %s run is followed live", async (status) => {
    await openTrace(ok(trace({ status }, { events: events(2) })));
    const id = await streamId();
    expect(callsOf("stream_request")[0].request).toMatchObject({
      path: `/vantor-api/api/traces/${ID}/stream`, method: "GET", body: null,
    });
    expect(liveMark()).toHaveTextContent("实时");
    expect(liveMark()?.querySelector(".pulse")).not.toBeNull();
    await send(id, { sequence: 2, type: "step" });
    await waitFor(() => expect(lines()).toEqual(["#0", "#1", "#2"]));
  });

  it("skips snapshots, status reports and events without a sequence; shows sequence 0", async () => {
    await openTrace(ok(trace({ status: "running" })));
    const id = await streamId();
    await send(
      id,
      { type: "snapshot", sequence: 100 },
      { sequence: 101, type: "tool", status: "done" },
      { sequence: 102, type: "end", status: "running" },
      { type: "step" },
      { sequence: 0, type: "agent", agent_name: "planner" },
      { sequence: 1, type: "tool", status: "" },
    );
    await waitFor(() => expect(lines()).toEqual(["#0", "#1"]));
    expect(screen.getByText("事件流（2）")).toBeInTheDocument();
    expect(liveMark()).not.toBeNull();
  });

  it("\"end\" reloads the trace once and shows no event twice", async () => {
    const first = ok(trace({ status: "running" }, { events: events(2) }));
    const finished = ok(trace({ status: "done", event_count: 4 }, { events: events(4) }));
    await openTrace(first, finished);
    const id = await streamId();
    await send(id, { sequence: 2, type: "step" }, { sequence: 3, type: "step" }, { sequence: 9, type: "late" });
    await send(id, { type: "end" });
    await waitFor(() => expect(within(item("状态")).getByText("done")).toBeInTheDocument());
    expect(lines()).toEqual(["#0", "#1", "#2", "#3", "#9"]);
    expect(screen.getByText("事件流（5）")).toBeInTheDocument();
    expect(liveMark()).toBeNull();
    expect(traceLoads()).toBe(2);
  });

  it("a failed reload after \"end\" keeps the first trace and the live events", async () => {
    await openTrace(ok(trace({ status: "running" })), [500, "boom"]);
    const id = await streamId();
    await send(id, { sequence: 5, type: "step" }, { type: "end" });
    await waitFor(() => expect(traceLoads()).toBe(2));
    expect(liveMark()).toBeNull();
    expect(within(item("状态")).getByText("running")).toBeInTheDocument();
    expect(lines()).toEqual(["#5"]);
  });

  it.each([
    ["an \"error\" event", (id: string) => send(id, { type: "error", message: "crashed" })],
    ["a failed stream", (id: string) => act(async () => emit("sse_end", { stream_id: id, ok: false, error: "reset" }))],
    ["a stream that closes without an end", (id: string) => act(async () => emit("sse_end", { stream_id: id, ok: true }))],
  ])("%s clears the live mark silently and keeps what arrived", async (_, stop) => {
    await openTrace(ok(trace({ status: "running" })));
    const id = await streamId();
    await send(id, { sequence: 1, type: "step" });
    await stop(id);
    await waitFor(() => expect(liveMark()).toBeNull());
    expect(lines()).toEqual(["#1"]);
    expect(traceLoads()).toBe(1);
    expect(document.querySelector("[data-toast]")).toBeNull();
  });

  it("leaving the page stops following", async () => {
    const view = await openTrace(ok(trace({ status: "running" })));
    await streamId();
    expect(listenerCount("sse_chunk")).toBe(1);
    await view.go("/tests");
    expect(listenerCount("sse_chunk")).toBe(0);
    expect(listenerCount("sse_end")).toBe(0);
  });

  it("another trace id starts afresh and stops following the first", async () => {
    const view = await openTrace(ok(trace({ status: "running" }, { events: events(3) })));
    await streamId();
    servePage({ "GET /api/traces/other-trace-000": ok(trace({ status: "done", event_count: 1 }, { events: events(1, 40) })) });
    await view.go("/traces/other-trace-000");
    expect(await screen.findByRole("heading", { name: "Trace other-trace-…" })).toBeInTheDocument();
    expect(lines()).toEqual(["#40"]);
    expect(listenerCount("sse_chunk")).toBe(0);
  });
});
