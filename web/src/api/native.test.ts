import { callNative, listenNative } from "./native";

afterEach(() => {
  delete window.vantorHost;
});

function installHost(invoke: (command: string, args: unknown) => Promise<unknown>) {
  const handlers = new Map<string, (payload: unknown) => void>();
  const unlisten = vi.fn();
  window.vantorHost = {
    invoke,
    listen: async (event, handler) => {
      handlers.set(event, handler);
      return unlisten;
    },
  };
  return { handlers, unlisten };
}

it("passes the command and its arguments, defaulting to an empty object", async () => {
  const invoke = vi.fn(async () => ({ status: 200 }));
  installHost(invoke);
  await expect(callNative("http_request", { request: { path: "/x" } })).resolves.toEqual({ status: 200 });
  await callNative("check_update");
  expect(invoke.mock.calls).toEqual([["http_request", { request: { path: "/x" } }], ["check_update", {}]]);
});

it.each<[string, unknown]>([
  ["a plain text", "请求失败: refused"],
  ["an Error", new Error("请求失败: refused")],
])("a rejection with %s reaches the caller as plain text", async (_, failure) => {
  installHost(async () => Promise.reject(failure));
  await expect(callNative("http_request")).rejects.toBe("请求失败: refused");
});

it("hands listeners the payload as an event and returns the host's unlisten", async () => {
  const { handlers, unlisten } = installHost(async () => null);
  const seen: unknown[] = [];
  const stop = await listenNative("sse_end", (event) => seen.push(event));
  handlers.get("sse_end")!({ stream_id: "s", ok: true });
  expect(seen).toEqual([{ event: "sse_end", payload: { stream_id: "s", ok: true } }]);
  stop();
  expect(unlisten).toHaveBeenCalled();
});

it("without a host every call fails with plain text", async () => {
  await expect(callNative("check_update")).rejects.toBeTypeOf("string");
  await expect(listenNative("sse_chunk", () => {})).rejects.toBeTypeOf("string");
});
