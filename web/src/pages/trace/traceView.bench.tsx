// Opening a trace of 5,000 nodes and 20,000 events, and taking a burst of live events, against
// a small trace in the same run. Started by bench/web-trace/run; never part of the tests.
import { act, render, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { bench } from "vitest";
import type { Trace } from "../../api/traces";
import { callsOf, emit, resetNativeMock, serve } from "../../test/nativeMock";
import { TracePage } from "./TracePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

function traceBody(nodeCount: number, eventCount: number, status: string): string {
  const trace: Trace = {
    run: { status, duration_ms: 1000, event_count: eventCount, started_at: "2026-03-04T05:06:07Z" },
    nodes: Array.from({ length: nodeCount }, (_, i) => ({
      node_id: `n${i}`, depth: i % 20 === 0 ? 0 : i % 20 === 1 ? 1 : 2, kind: "tool", tool_name: `tool-${i}`,
      duration_ms: i, status: "ok",
    })),
    events: Array.from({ length: eventCount }, (_, i) => ({ sequence: i, type: "tool", tool_name: `tool-${i}` })),
  };
  return JSON.stringify(trace);
}

const SMALL = traceBody(20, 100, "done");
const LARGE = traceBody(5000, 20_000, "done");
const LARGE_LIVE = traceBody(5000, 20_000, "running");

/** Waits for the event heading with this count, watching the DOM closely (no text query over the page). */
function shown(eventCount: number) {
  const heading = () => document.querySelectorAll(".trace-section .section-title");
  return waitFor(() => expect([...heading()].at(-1)?.textContent).toBe(`事件流（${eventCount}）`), { interval: 5 });
}

async function open(body: string, eventCount: number) {
  resetNativeMock();
  serve({ "GET /vantor-api/api/traces/t-1": [200, body], stream_request: {} });
  const view = render(
    <MemoryRouter initialEntries={["/traces/t-1"]}>
      <Routes>
        <Route path="/traces/:traceId" element={<TracePage />} />
      </Routes>
    </MemoryRouter>,
  );
  await shown(eventCount);
  return view;
}

describe("opening a trace", () => {
  bench("baseline: 20 nodes, 100 events", async () => {
    (await open(SMALL, 100)).unmount();
  });
  bench("5,000 nodes, 20,000 events", async () => {
    (await open(LARGE, 20_000)).unmount();
  });
});

describe("following live", () => {
  const frame = (from: number, count: number) =>
    Array.from({ length: count }, (_, i) => `data: {"sequence":${from + i},"type":"step"}\n\n`).join("");

  async function burst(body: string, eventCount: number, live: number) {
    const view = await open(body, eventCount);
    await waitFor(() => expect(callsOf("stream_request")).toHaveLength(1));
    const streamId = (callsOf("stream_request")[0].request as { stream_id: string }).stream_id;
    // Ten chunks of events, as a busy run delivers them, all taken before the next frame.
    await act(async () => {
      for (let i = 0; i < 10; i++) emit("sse_chunk", { stream_id: streamId, chunk: frame(eventCount + i * (live / 10), live / 10) });
    });
    await shown(eventCount + live);
    view.unmount();
  }

  bench("baseline: open the large running trace", async () => {
    const view = await open(LARGE_LIVE, 20_000);
    await waitFor(() => expect(callsOf("stream_request")).toHaveLength(1));
    view.unmount();
  });
  bench("open it and take 1,000 live events", async () => {
    await burst(LARGE_LIVE, 20_000, 1000);
  });
});
