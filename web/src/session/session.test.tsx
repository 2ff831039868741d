import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { apiJson } from "../api/client";
import { callsOf, serve } from "../test/nativeMock";
import { renderConsole, USER } from "../test/renderConsole";

vi.mock("../api/native", () => import("../test/nativeMock"));

const NOBODY: [number, string] = [401, "未登录"];
const NO_UPDATE = { available: false, status: "up_to_date", current_version: "0.2.4" };
const PENDING = () => new Promise(() => {});

function loginRequests() {
  return callsOf("http_request").filter(({ request }) => (request as { path: string }).path === "/api/auth/login");
}

async function fillLogin(username: string, password: string) {
  const user = userEvent.setup();
  if (username) await user.type(screen.getByPlaceholderText("用户名"), username);
  if (password) await user.type(screen.getByPlaceholderText("密码"), password);
  return user;
}

describe("login screen", () => {
  it("sends the trimmed name and the untouched password, then enters the console", async () => {
    let loggedIn = false;
    serve({
      "GET /api/auth/me": () => (loggedIn ? [200, USER] : NOBODY),
      "POST /api/auth/login": () => ((loggedIn = true), [200, "{}"]),
      check_update: NO_UPDATE,
    });
    const view = renderConsole(["/login"]);
    const user = await fillLogin("  operator ", " secret ");
    await user.click(screen.getByRole("button", { name: "登录" }));
    expect(loginRequests()[0].request).toMatchObject({ body: { username: "operator", password: " secret " } });
    await screen.findByText("监测大盘");
    expect(view.location()).toBe("/");
  });

  it.each([
    ["a name of spaces", "   ", "pw"],
    ["no password", "operator", ""],
    ["nothing typed", "", ""],
  ])("%s keeps the button disabled", async (_, name, password) => {
    serve({ "GET /api/auth/me": NOBODY });
    renderConsole(["/login"]);
    await fillLogin(name, password);
    expect(screen.getByRole("button", { name: "登录" })).toBeDisabled();
  });

  it("two quick Enters send one request and show the busy state", async () => {
    serve({ "GET /api/auth/me": NOBODY, "POST /api/auth/login": PENDING });
    renderConsole(["/login"]);
    const user = await fillLogin("operator", "pw");
    await user.keyboard("{Enter}{Enter}");
    expect(loginRequests()).toHaveLength(1);
    expect(screen.getByRole("button", { name: "登录中…" })).toBeDisabled();
    expect(screen.getByPlaceholderText("用户名")).toBeDisabled();
  });

  it.each<[string, () => unknown, string]>([
    ["a refusal shows the server's text", () => [401, "用户名或密码错误"], "用户名或密码错误"],
    ["an empty refusal shows the status", () => [500, ""], "HTTP 500"],
    [
      "an unreachable server shows the fallback",
      () => {
        throw "请求失败: connection refused";
      },
      "登录失败。",
    ],
  ])("%s and stays put", async (_, reply, message) => {
    serve({ "GET /api/auth/me": NOBODY, "POST /api/auth/login": reply });
    const view = renderConsole(["/login"]);
    const user = await fillLogin("operator", "pw");
    await user.click(screen.getByRole("button", { name: "登录" }));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(view.location()).toBe("/login");
    expect(screen.getByPlaceholderText("用户名")).toHaveValue("operator");
    expect(screen.getByRole("button", { name: "登录" })).toBeEnabled();
  });

  it("goes straight to the console when a session is already valid", async () => {
    serve({ "GET /api/auth/me": [200, USER], check_update: NO_UPDATE });
    const view = renderConsole(["/login"]);
    await screen.findByText("监测大盘");
    expect(view.location()).toBe("/");
  });
});

describe("session check of the shell", () => {
  it("shows only the loading text while it asks, once for all page moves", async () => {
    let answer: (reply: [number, string]) => void = () => {};
    serve({ "GET /api/auth/me": () => new Promise((resolve) => (answer = resolve)), check_update: NO_UPDATE });
    const view = renderConsole(["/tests"]);
    expect(screen.getByText("加载中…")).toBeInTheDocument();
    expect(screen.queryByText("单次测试")).not.toBeInTheDocument();
    await act(async () => answer([200, USER]));
    await view.go("/dataset");
    await view.go("/traces/abc");
    expect(screen.queryByText("加载中…")).not.toBeInTheDocument();
    expect(document.querySelector(".trace-page")).toBeInTheDocument();
    const sessionChecks = callsOf("http_request").filter(
      ({ request }) => (request as { path: string }).path === "/api/auth/me",
    );
    expect(sessionChecks).toHaveLength(1);
  });

  it.each<[string, () => unknown]>([
    ["a 401", () => NOBODY],
    ["a null user", () => [200, "null"]],
    ["an unreachable server", () => Promise.reject("请求失败: timeout")],
  ])("%s leads to the login screen in place of the page", async (_, reply) => {
    serve({ "GET /api/auth/me": reply });
    const view = renderConsole(["/config", "/tests"]);
    await screen.findByText("登录到进化控制台");
    serve({ "GET /api/auth/me": PENDING });
    await view.back();
    expect(view.location()).toBe("/config");
  });
});

describe("401 redirect", () => {
  it("a 401 on a console page replaces that page with the login screen", async () => {
    serve({ "GET /api/auth/me": [200, USER], check_update: NO_UPDATE });
    const view = renderConsole(["/", "/tests"]);
    await screen.findByText("单次测试", { selector: "h1" });
    serve({ "GET /api/auth/me": NOBODY, "GET /vantor-api/api/tests": [401, "会话已过期"] });
    const failure = await act(() => apiJson("/api/tests").catch((e: Error) => e.message));
    expect(failure).toBe("会话已过期");
    expect(view.location()).toBe("/login");
    serve({ "GET /api/auth/me": PENDING });
    await view.back();
    expect(view.location()).toBe("/");
  });
});

describe("logout", () => {
  it.each<[string, () => unknown]>([
    ["answered", () => [200, "{}"]],
    ["failing", () => Promise.reject("请求失败: reset")],
  ])("%s, it ends on the login screen", async (_, reply) => {
    let loggedIn = true;
    serve({
      "GET /api/auth/me": () => (loggedIn ? [200, USER] : NOBODY),
      "POST /api/auth/logout": () => ((loggedIn = false), reply()),
      check_update: NO_UPDATE,
    });
    const view = renderConsole(["/"]);
    await userEvent.click(await screen.findByRole("button", { name: "退出" }));
    await waitFor(() => expect(view.location()).toBe("/login"));
    expect(callsOf("http_request").map(({ request }) => (request as { path: string }).path)).toContain("/api/auth/logout");
  });
});
