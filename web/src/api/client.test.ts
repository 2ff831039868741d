import { answerHttp, callNative, callsOf } from "../test/nativeMock";
import { apiJson, apiRequest, rawRequest, requestJson, setUnauthorizedHandler } from "./client";

vi.mock("./native", () => import("../test/nativeMock"));

function sentRequest(): Record<string, unknown> {
  const calls = callsOf("http_request");
  expect(calls).toHaveLength(1);
  return calls[0].request as Record<string, unknown>;
}

afterEach(() => setUnauthorizedHandler(null));

describe("request record sent to the host", () => {
  it.each([
    ["api/tests", "/vantor-api/api/tests"],
    ["/api/tests", "/vantor-api/api/tests"],
    ["/api/tests?page=1", "/vantor-api/api/tests?page=1"],
  ])("apiRequest(%j) goes out as %j", async (path, sent) => {
    answerHttp(200, "[]");
    await apiRequest(path);
    expect(sentRequest().path).toBe(sent);
  });

  it("rawRequest sends the path unchanged, GET and no headers or body by default", async () => {
    answerHttp(200, "{}");
    await rawRequest("/api/auth/me");
    expect(sentRequest()).toEqual({ path: "/api/auth/me", method: "GET", headers: null, body: null, stream: false });
  });

  it.each([
    ["no header keys", {}, null],
    ["headers given", { "Content-Type": "application/json" }, { "Content-Type": "application/json" }],
  ])("%s", async (_, headers, sent) => {
    answerHttp(200, "{}");
    await rawRequest("/x", { headers });
    expect(sentRequest().headers).toEqual(sent);
  });

  it.each([
    ["{}", {}],
    ['{"a":[1,2]}', { a: [1, 2] }],
    ["42", 42],
    ["not json {", "not json {"],
    ["", null],
  ])("body %j reaches the host as %j", async (body, sent) => {
    answerHttp(200, "{}");
    await rawRequest("/x", { method: "POST", body });
    expect(sentRequest().body).toEqual(sent);
  });

  it("an empty method is GET", async () => {
    answerHttp(200, "{}");
    await rawRequest("/x", { method: "" });
    expect(sentRequest().method).toBe("GET");
  });
});

describe("requestJson", () => {
  it.each([
    [200, true],
    [299, true],
    [199, false],
    [300, false],
  ])("status %i counts as success: %s", async (status, ok) => {
    answerHttp(status, '{"v":1}');
    const response = await rawRequest("/x");
    expect(response.ok).toBe(ok);
    const outcome = requestJson("/x");
    if (ok) await expect(outcome).resolves.toEqual({ v: 1 });
    else await expect(outcome).rejects.toThrow('{"v":1}');
  });

  it.each([
    [500, "", "HTTP 500"],
    [409, "用例已存在", "用例已存在"],
    [404, "not found", "not found"],
  ])("a refusal %i with body %j fails with message %j", async (status, body, message) => {
    answerHttp(status, body);
    const failure = await apiJson("/api/x").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
  });

  it.each([
    ["204 with an empty body", 204, ""],
    ["200 with a body that is not JSON", 200, "ok"],
  ])("%s fails with the parser's error", async (_, status, body) => {
    answerHttp(status, body);
    await expect(apiJson("/api/x")).rejects.toBeInstanceOf(SyntaxError);
  });

  it("a failed command passes the host's plain text through unchanged", async () => {
    callNative.mockRejectedValue("请求失败: connection refused");
    await expect(apiJson("/api/x")).rejects.toBe("请求失败: connection refused");
  });
});

describe("unauthorised hook", () => {
  it("runs before the caller sees the error, also for the session endpoints", async () => {
    const order: string[] = [];
    setUnauthorizedHandler(() => order.push("hook"));
    answerHttp(401, "登录已过期");
    await apiJson("/api/x").catch((e: Error) => order.push(e.message));
    await rawRequest("/api/auth/me");
    expect(order).toEqual(["hook", "登录已过期", "hook"]);
  });

  it.each([200, 403, 500])("does not run for status %i", async (status) => {
    const hook = vi.fn();
    setUnauthorizedHandler(hook);
    answerHttp(status, "{}");
    await rawRequest("/x");
    expect(hook).not.toHaveBeenCalled();
  });

  it("a cleared slot lets the 401 reach the caller alone", async () => {
    const hook = vi.fn();
    setUnauthorizedHandler(hook);
    setUnauthorizedHandler(null);
    answerHttp(401, "");
    await expect(apiJson("/api/x")).rejects.toThrow("HTTP 401");
    expect(hook).not.toHaveBeenCalled();
  });
});
