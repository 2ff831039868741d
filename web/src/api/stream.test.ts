import { callNative, callsOf, emit, listenerCount } from "../test/nativeMock";
import { openEventStream, streamEvents } from "./stream";

vi.mock("./native", () => import("../test/nativeMock"));

beforeEach(() => {
  callNative.mockResolvedValue(null);
});

/** The id of the n-th stream the page asked the host for, once it has asked. */
async function streamId(n = 0): Promise<string> {
  await vi.waitFor(() => expect(callsOf("stream_request").length).toBeGreaterThan(n));
  return (callsOf("stream_request")[n].request as { stream_id: string }).stream_id;
}

/** Every value the consumer receives, and how the iteration ended. */
async function collect(iterable: AsyncIterable<unknown>): Promise<{ values: unknown[]; error?: string }> {
  const values: unknown[] = [];
  try {
    for await (const value of iterable) values.push(value);
    return { values };
  } catch (e) {
    return { values, error: (e as Error).message };
  }
}

async function run(chunks: string[], end: object = { ok: true }) {
  const result = collect(streamEvents("/api/traces/t1/stream", { method: "GET" }));
  const id = await streamId();
  for (const chunk of chunks) emit("sse_chunk", { stream_id: id, chunk });
  emit("sse_end", { stream_id: id, ...end });
  return result;
}

describe("frames", () => {
  it.each<[string, string[], unknown[]]>([
    ["one end event", ['data: {"type":"end"}\n\n'], [{ type: "end" }]],
    ["a frame split across chunks", ['data: {"type":"st', 'ep","n":1}\n', "\n"], [{ type: "step", n: 1 }]],
    ["two frames in one chunk, in order", ["data: 1\n\ndata: 2\n\n"], [1, 2]],
    ["empty and blank data lines", ["data:\n\ndata:   \n\ndata: 3\n\n"], [3]],
    ["data that is not JSON is skipped, the stream goes on", ["data: {oops\n\ndata: 4\n\n"], [4]],
    ["event, id, retry and comment lines are ignored", ['event: step\nid: 9\nretry: 5\n: hi\ndata: {"a":1}\n\n'], [{ a: 1 }]],
    ["several data lines are several values", ["data: 1\ndata: 2\n\n"], [1, 2]],
    ["a carriage return at the end of a data line is trimmed", ["data: 5\r\n\n"], [5]],
    ["CRLF frames are never recognised", ["data: 6\r\n\r\ndata: 7\r\n\r\n"], []],
    ["a last frame without a blank line is lost", ["data: 8\n\ndata: 9\n"], [8]],
    ["only lines that start with data: count", [" data: 1\nDATA: 2\n\n"], []],
  ])("%s", async (_, chunks, values) => {
    expect(await run(chunks)).toEqual({ values });
  });
});

describe("request and ending", () => {
  it("subscribes to both events before asking the host, with the prefixed path", async () => {
    callNative.mockImplementation(async () => {
      expect([listenerCount("sse_chunk"), listenerCount("sse_end")]).toEqual([1, 1]);
      return null;
    });
    await run([]);
    expect(callsOf("stream_request")[0].request).toEqual({
      path: "/vantor-api/api/traces/t1/stream",
      method: "GET",
      headers: null,
      body: null,
      stream_id: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/),
    });
    expect([listenerCount("sse_chunk"), listenerCount("sse_end")]).toEqual([0, 0]);
  });

  it.each<[string, object, string]>([
    ["ok false without error", { ok: false }, "stream ended with error"],
    ["ok false with an empty error", { ok: false, error: "" }, "stream ended with error"],
    ["ok false with error", { ok: false, error: "读取失败: reset" }, "读取失败: reset"],
  ])("%s fails the waiting consumer", async (_, end, message) => {
    expect(await run(["data: 1\n\n"], end)).toEqual({ values: [1], error: message });
  });

  it("a failed command fails the iteration with its text", async () => {
    callNative.mockRejectedValue("HTTP 404: not found");
    expect(await collect(streamEvents("/x"))).toEqual({ values: [], error: "HTTP 404: not found" });
    expect(listenerCount("sse_chunk")).toBe(0);
  });

  it("defaults to POST and normalises the body", async () => {
    const reader = await openEventStream("/p", { body: '{"a":1}' });
    expect(callsOf("stream_request")[0].request).toMatchObject({ path: "/p", method: "POST", body: { a: 1 } });
    reader.cancel();
  });

  it("chunks queued before the end are still read after it", async () => {
    const reader = await openEventStream("/p");
    const id = await streamId();
    emit("sse_chunk", { stream_id: id, chunk: "a" });
    emit("sse_end", { stream_id: id, ok: false });
    await expect(reader.read()).resolves.toEqual({ done: false, value: "a" });
    await expect(reader.read()).rejects.toThrow("stream ended with error");
  });
});

describe("cancel", () => {
  it("releases a waiting read as done and takes no more events", async () => {
    const reader = await openEventStream("/p");
    const id = await streamId();
    const waiting = reader.read();
    reader.cancel();
    await expect(waiting).resolves.toEqual({ done: true });
    emit("sse_chunk", { stream_id: id, chunk: "late" });
    await expect(reader.read()).resolves.toEqual({ done: true });
    expect(listenerCount("sse_chunk") + listenerCount("sse_end")).toBe(0);
  });

  it("leaving the iteration early cancels the reader", async () => {
    const events = streamEvents("/p");
    const first = events.next();
    const id = await streamId();
    emit("sse_chunk", { stream_id: id, chunk: "data: 1\n\ndata: 2\n\n" });
    expect(await first).toEqual({ done: false, value: 1 });
    await events.return(undefined);
    expect(listenerCount("sse_chunk") + listenerCount("sse_end")).toBe(0);
  });

  it("an abort signal ends a consumer that is waiting for data", async () => {
    const abort = new AbortController();
    const result = collect(streamEvents("/p", { signal: abort.signal }));
    const id = await streamId();
    emit("sse_chunk", { stream_id: id, chunk: "data: 1\n\n" });
    await vi.waitFor(() => expect(listenerCount("sse_chunk")).toBe(1));
    abort.abort();
    expect(await result).toEqual({ values: [1] });
    expect(listenerCount("sse_chunk")).toBe(0);
  });
});

it("two streams open at once each receive only their own chunks", async () => {
  const a = collect(streamEvents("/a"));
  const idA = await streamId(0);
  const b = collect(streamEvents("/b"));
  const idB = await streamId(1);
  expect(idA).not.toBe(idB);
  emit("sse_chunk", { stream_id: idB, chunk: "data: 2\n\n" });
  emit("sse_chunk", { stream_id: idA, chunk: "data: 1\n\n" });
  emit("sse_end", { stream_id: idA, ok: true });
  emit("sse_chunk", { stream_id: idB, chunk: "data: 3\n\n" });
  emit("sse_end", { stream_id: idB, ok: false, error: "boom" });
  expect(await a).toEqual({ values: [1] });
  expect(await b).toEqual({ values: [2, 3], error: "boom" });
});
