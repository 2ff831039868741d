import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { LlmConfig } from "../../api/llmConfig";
import { callsOf } from "../../test/nativeMock";
import { renderConsole } from "../../test/renderConsole";
import { apiCalls, ok, servePage } from "../../test/servePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

const LIST = "GET /api/config/llm/list";
const TEST = "POST /api/config/llm/test";

const config = (id: number, name: string, extra: Partial<LlmConfig> = {}): LlmConfig => ({
  id,
  name,
  base_url: `http://127.0.0.1:9/${name}/v1`,
  model: `model-${name}`,
  is_active: false,
  has_key: true,
  key_hint: "a1b2",
  ...extra,
});

const MAIN = config(1, "主力", { is_active: true });
const SPARE = config(2, "备用");

function serveConfigs(api: Record<string, unknown> = {}, commands: Record<string, unknown> = {}) {
  servePage({ [LIST]: ok([MAIN, SPARE]), ...api }, commands);
}

async function openConfigPage() {
  renderConsole(["/config"]);
  await screen.findByText("大模型 API 配置");
}

const card = (name: string) => screen.getByText(name, { selector: ".config-card-name" }).closest(".config-card") as HTMLElement;
const cardButton = (name: string, label: string) => within(card(name)).getByRole("button", { name: label });
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const toastTexts = () => [...document.querySelectorAll("[data-toast]")].map((toast) => toast.textContent);

/** Bodies of the requests sent to `method path`, as the host received them. */
const bodiesOf = (method: string, path: string) =>
  callsOf("http_request")
    .map(({ request }) => request as { method: string; path: string; body: unknown })
    .filter((request) => request.method === method && request.path === `/vantor-api${path}`)
    .map((request) => request.body);

const listReads = () => apiCalls().filter((call) => call === LIST).length;

/** Replaces what the fields hold (pasted: typing key by key adds nothing here but time). */
async function fill(values: Partial<Record<"名称" | "API Key" | "Base URL" | "Model", string>>) {
  const user = userEvent.setup({ delay: null });
  for (const [label, text] of Object.entries(values)) {
    await user.clear(field(label));
    if (text) await user.paste(text);
  }
}

const click = (name: string) => userEvent.click(screen.getByRole("button", { name }));

describe("loading", () => {
  it("shows only the loading text until the list answers", async () => {
    let answer: (reply: unknown) => void = () => {};
    servePage({ [LIST]: () => new Promise((resolve) => (answer = resolve)) });
    renderConsole(["/config"]);
    expect(await screen.findByText("加载配置…")).toHaveClass("page-loading");
    expect(screen.queryByText("大模型 API 配置")).toBeNull();
    await act(async () => answer(ok([])));
    expect(screen.getByText("还没有配置。点击「+ 新建配置」添加你的第一个大模型 API。")).toHaveClass("config-empty");
    expect(screen.getByText("○ 暂无激活配置")).toHaveClass("status-badge", "warn");
  });

  it.each([
    ["a refusal shows the server's text", [500, "数据库错误"], "数据库错误"],
    ["a host failure shows the fallback", () => { throw "请求失败"; }, "读取配置失败"],
  ])("%s and the page shows an empty list", async (_, reply, message) => {
    servePage({ [LIST]: reply });
    await openConfigPage();
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.getByText(/还没有配置/)).toBeInTheDocument();
  });
});

describe("the list", () => {
  it("names the first of two active configurations; both look active and neither offers activation", async () => {
    const second = config(3, "第二激活", { is_active: true });
    serveConfigs({ [LIST]: ok([SPARE, MAIN, second]) });
    await openConfigPage();
    expect(screen.getByText("● 已激活：主力")).toHaveClass("status-badge", "ok");
    expect(screen.getByText(`${MAIN.model} · ${MAIN.base_url}`)).toHaveClass("status-meta");
    for (const name of ["主力", "第二激活"]) {
      expect(card(name)).toHaveClass("active");
      expect(within(card(name)).getByText("当前激活")).toHaveClass("config-active-tag");
      expect(within(card(name)).queryByRole("button", { name: "设为激活" })).toBeNull();
    }
    expect(card("备用")).not.toHaveClass("active");
    expect(within(card("备用")).getAllByRole("button").map((b) => b.textContent)).toEqual(["测试", "编辑", "设为激活", "删除"]);
  });

  it.each([
    ["a stored key with a hint", { has_key: true, key_hint: "a1b2" }, "API Key：••••a1b2"],
    ["a stored key without a hint", { has_key: true, key_hint: null }, "API Key：••••"],
    ["no stored key", { has_key: false, key_hint: null }, "API Key：未填写"],
  ])("%s shows %j", async (_, key, text) => {
    serveConfigs({ [LIST]: ok([config(7, "样例", key)]) });
    await openConfigPage();
    expect(within(card("样例")).getByText(/^API Key：/).textContent).toBe(text);
    if (!key.has_key) expect(within(card("样例")).getByText("未填写")).toHaveClass("config-key-missing");
  });

  it.each([
    ["an object", ok({ configs: [MAIN] }), []],
    ["a text", ok("none"), []],
    ["null", ok(null), []],
    ["a list with entries that are not objects", ok([null, MAIN, "备用"]), ["主力"]],
  ])("a list answer of %s shows the records it holds, and the page stays", async (_, answer, names) => {
    serveConfigs({ [LIST]: answer });
    await openConfigPage();
    expect([...document.querySelectorAll(".config-card-name")].map((name) => name.textContent)).toEqual(names);
    expect(screen.queryByText(/还没有配置/) !== null).toBe(names.length === 0);
  });

  it("shows model and address with their full texts as tooltips", async () => {
    serveConfigs();
    await openConfigPage();
    const meta = card("备用").querySelector(".config-card-meta") as HTMLElement;
    expect(within(meta).getByText(SPARE.model)).toHaveAttribute("title", SPARE.model);
    expect(within(meta).getByText(SPARE.base_url)).toHaveAttribute("title", SPARE.base_url);
  });
});

describe("the form", () => {
  it("opens empty for a new configuration and disables the new button while open", async () => {
    serveConfigs();
    await openConfigPage();
    await click("+ 新建配置");
    expect(screen.getByText("新建配置")).toHaveClass("config-form-title");
    expect(screen.getByRole("button", { name: "+ 新建配置" })).toBeDisabled();
    expect(field("API Key")).toHaveAttribute("type", "password");
    expect(field("API Key")).toHaveAttribute("autocomplete", "off");
    expect(field("API Key")).toHaveAttribute("placeholder", "sk-...");
    expect(screen.getByText("加密存储，不会明文返回")).toHaveClass("config-hint");
    expect(["名称", "API Key", "Base URL", "Model"].map((label) => field(label).value)).toEqual(["", "", "", ""]);
    await click("取消");
    expect(screen.queryByText("新建配置")).toBeNull();
    expect(screen.getByRole("button", { name: "+ 新建配置" })).toBeEnabled();
  });

  it("opens on a card with its fields and an empty key; another card replaces the contents", async () => {
    serveConfigs();
    await openConfigPage();
    await userEvent.click(cardButton("主力", "编辑"));
    expect(screen.getByText("编辑配置")).toHaveClass("config-form-title");
    expect(field("API Key")).toHaveAttribute("placeholder", "留空=不修改");
    expect(screen.getByText("加密存储，编辑时留空表示不改 key")).toBeInTheDocument();
    await fill({ "API Key": "sk-typed-then-dropped" });
    await userEvent.click(cardButton("备用", "编辑"));
    expect(["名称", "API Key", "Base URL", "Model"].map((label) => field(label).value)).toEqual([
      "备用", "", SPARE.base_url, SPARE.model,
    ]);
  });

  it("keeps no typed key once closed", async () => {
    serveConfigs();
    await openConfigPage();
    await click("+ 新建配置");
    await fill({ "API Key": "sk-secret-9876" });
    await click("取消");
    await click("+ 新建配置");
    expect(field("API Key").value).toBe("");
    expect(document.body.innerHTML).not.toContain("sk-secret-9876");
  });

  type Fields = Parameters<typeof fill>[0];
  const FULL: Fields = { 名称: "新配置", "API Key": "sk-1", "Base URL": "http://h/v1", Model: "m" };

  it.each<[string, boolean, Fields, string]>([
    ["a blank name", false, { ...FULL, 名称: "   " }, "名称 / Base URL / Model 不能为空"],
    ["a blank address", false, { ...FULL, "Base URL": " " }, "名称 / Base URL / Model 不能为空"],
    ["a blank model before a missing key", false, { ...FULL, Model: "", "API Key": "" }, "名称 / Base URL / Model 不能为空"],
    ["a new configuration without a key", false, { ...FULL, "API Key": "" }, "首次配置必须填写 API Key"],
  ])("saving with %s is refused before anything is sent", async (_, editing, values, message) => {
    serveConfigs();
    await openConfigPage();
    await (editing ? userEvent.click(cardButton("主力", "编辑")) : click("+ 新建配置"));
    await fill(values);
    await click("保存");
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(apiCalls().filter((call) => !call.startsWith("GET"))).toEqual([]);
    expect(screen.getByText(editing ? "编辑配置" : "新建配置")).toBeInTheDocument();
  });

  it.each<[string, boolean, Fields, string]>([
    ["a blank address", false, { ...FULL, "Base URL": "  " }, "请先填写 Base URL 和 Model"],
    ["a blank model while editing without a key", true, { Model: " ", "API Key": "" }, "请先填写 Base URL 和 Model"],
    ["no key while editing", true, {}, "编辑态测试需重填 API Key（或保存后用列表的测试按钮，读库免输入）"],
    ["no key for a new one", false, { ...FULL, "API Key": "" }, "请填写 API Key 后测试"],
  ])("testing with %s is refused before anything is sent", async (_, editing, values, message) => {
    serveConfigs();
    await openConfigPage();
    await (editing ? userEvent.click(cardButton("主力", "编辑")) : click("+ 新建配置"));
    await fill(values);
    await click("测试连通性");
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(apiCalls().filter((call) => !call.startsWith("GET"))).toEqual([]);
  });

  it("creates with trimmed fields and the key exactly as typed, then closes and reloads", async () => {
    serveConfigs({ "POST /api/config/llm": ok({ id: 9 }) });
    await openConfigPage();
    await click("+ 新建配置");
    await fill({ 名称: "  新配置 ", "API Key": " sk-with-spaces ", "Base URL": " http://h/v1 ", Model: " m " });
    const reads = listReads();
    await click("保存");
    expect(await screen.findByText("配置已新建")).toBeInTheDocument();
    expect(bodiesOf("POST", "/api/config/llm")).toEqual([
      { name: "新配置", api_key: " sk-with-spaces ", base_url: "http://h/v1", model: "m" },
    ]);
    expect(screen.queryByText("新建配置")).toBeNull();
    expect(listReads()).toBe(reads + 1);
  });

  it.each([
    ["without a typed key leaves the key out", "", { name: "主力", base_url: MAIN.base_url, model: MAIN.model }],
    ["with a typed key sends it", "sk-new", { name: "主力", api_key: "sk-new", base_url: MAIN.base_url, model: MAIN.model }],
  ])("an update %s", async (_, key, body) => {
    serveConfigs({ "PUT /api/config/llm/1": ok({}) });
    await openConfigPage();
    await userEvent.click(cardButton("主力", "编辑"));
    await fill({ "API Key": key });
    await click("保存");
    expect(await screen.findByText("配置已更新")).toBeInTheDocument();
    expect(bodiesOf("PUT", "/api/config/llm/1")).toEqual([body]);
  });

  it("a slow save closes only its own form: a key typed meanwhile into another card's form stays", async () => {
    let answer: (reply: unknown) => void = () => {};
    serveConfigs({ "PUT /api/config/llm/1": () => new Promise((resolve) => (answer = resolve)) });
    await openConfigPage();
    await userEvent.click(cardButton("主力", "编辑"));
    await click("保存");
    expect(screen.getByRole("button", { name: "保存中…" })).toBeDisabled();
    await userEvent.click(cardButton("备用", "编辑"));
    await fill({ "API Key": "sk-typed-for-spare" });
    const reads = listReads();
    await act(async () => answer(ok({})));
    expect(await screen.findByText("配置已更新")).toBeInTheDocument();
    expect(listReads()).toBe(reads + 1);
    expect([field("名称").value, field("API Key").value]).toEqual(["备用", "sk-typed-for-spare"]);
    expect(screen.getByRole("button", { name: "保存" })).toBeEnabled();
  });

  it("disables the form while saving; a refusal keeps it open with its input and never shows the key", async () => {
    let answer: (reply: unknown) => void = () => {};
    serveConfigs({ "POST /api/config/llm": () => new Promise((resolve) => (answer = resolve)) });
    await openConfigPage();
    await click("+ 新建配置");
    await fill({ ...FULL, "API Key": "sk-leaky-1234" });
    await click("保存");
    expect(screen.getByRole("button", { name: "保存中…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "测试连通性" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "取消" })).toBeDisabled();
    expect(field("名称")).toBeDisabled();
    await act(async () => answer([400, "key sk-leaky-1234 被拒绝"]));
    expect(await screen.findByText("key •••• 被拒绝")).toBeInTheDocument();
    expect(toastTexts().join()).not.toContain("sk-leaky-1234");
    expect(field("API Key").value).toBe("sk-leaky-1234");
    expect(screen.getByRole("button", { name: "保存" })).toBeEnabled();
  });

  it("a host failure while saving shows the fallback", async () => {
    serveConfigs({ "POST /api/config/llm": () => { throw "请求失败"; } });
    await openConfigPage();
    await click("+ 新建配置");
    await fill(FULL);
    await click("保存");
    expect(await screen.findByText("保存失败")).toBeInTheDocument();
  });

  it.each([
    ["a passing test", ok({ ok: true, latency_ms: 42, error: null }), "✓ 连通正常，延迟 42ms", "ok", "连通正常（42ms）"],
    ["a failing test", ok({ ok: false, latency_ms: 3, error: "HTTP 401" }), "✗ 连通失败：HTTP 401", "fail", "连通失败：HTTP 401"],
    ["a failure without a reason", ok({ ok: false, latency_ms: 0, error: "" }), "✗ 连通失败：", "fail", "连通失败："],
  ])("%s shows its result and toast", async (_, reply, line, look, message) => {
    serveConfigs({ [TEST]: reply });
    await openConfigPage();
    await click("+ 新建配置");
    await fill({ "API Key": " sk-1", "Base URL": " http://h/v1 ", Model: "m " });
    await click("测试连通性");
    expect(await screen.findByText(line, { selector: ".config-test-result" })).toHaveClass(look);
    expect(toastTexts()).toContain(message);
    expect(bodiesOf("POST", "/api/config/llm/test")).toEqual([{ api_key: " sk-1", base_url: "http://h/v1", model: "m" }]);
  });

  it("a test reason that echoes the key is shown masked", async () => {
    serveConfigs({ [TEST]: ok({ ok: false, latency_ms: 1, error: "Incorrect API key provided: sk-echoed-5678" }) });
    await openConfigPage();
    await click("+ 新建配置");
    await fill({ "API Key": "sk-echoed-5678", "Base URL": "http://h/v1", Model: "m" });
    await click("测试连通性");
    expect(await screen.findByText("✗ 连通失败：Incorrect API key provided: ••••")).toBeInTheDocument();
    expect(toastTexts()).toContain("连通失败：Incorrect API key provided: ••••");
  });

  it("clears its result while a new test runs and on reopening", async () => {
    let answer: (reply: unknown) => void = () => {};
    serveConfigs({ [TEST]: () => new Promise((resolve) => (answer = resolve)) });
    await openConfigPage();
    await click("+ 新建配置");
    await fill({ "API Key": "k", "Base URL": "http://h/v1", Model: "m" });
    await click("测试连通性");
    expect(screen.getByRole("button", { name: "测试中…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "保存" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "取消" })).toBeEnabled();
    await act(async () => answer(ok({ ok: true, latency_ms: 5 })));
    expect(screen.getByText("✓ 连通正常，延迟 5ms")).toBeInTheDocument();
    await click("测试连通性");
    expect(screen.queryByText("✓ 连通正常，延迟 5ms")).toBeNull();
    await act(async () => answer(ok({ ok: true, latency_ms: 6 })));
    await click("取消");
    await click("+ 新建配置");
    expect(document.querySelector(".config-test-result")).toBeNull();
  });
});

describe("card actions", () => {
  it("tests cards independently by id; results survive a reload and drop at once on a new test", async () => {
    const answers = new Map<number, (reply: unknown) => void>();
    const keyless = config(3, "无钥", { has_key: false, key_hint: null });
    serveConfigs({
      [LIST]: ok([MAIN, SPARE, keyless]),
      [TEST]: () => new Promise((resolve) => answers.set(answers.size, resolve)),
      "POST /api/config/llm/2/activate": ok({}),
    });
    await openConfigPage();
    await userEvent.click(cardButton("主力", "测试"));
    await userEvent.click(cardButton("无钥", "测试"));
    expect(cardButton("主力", "测试中…")).toBeDisabled();
    expect(cardButton("无钥", "测试中…")).toBeDisabled();
    expect(cardButton("备用", "测试")).toBeEnabled();
    expect(bodiesOf("POST", "/api/config/llm/test")).toEqual([{ id: 1 }, { id: 3 }]);

    await act(async () => answers.get(1)!(ok({ ok: false, latency_ms: 0, error: "该配置没有 API Key" })));
    expect(within(card("无钥")).getByText("✗ 连通失败：该配置没有 API Key")).toHaveClass("fail");
    expect(toastTexts()).toContain("「无钥」连通失败：该配置没有 API Key");
    expect(cardButton("主力", "测试中…")).toBeDisabled();
    await act(async () => answers.get(0)!(ok({ ok: true, latency_ms: 88 })));
    expect(toastTexts()).toContain("「主力」连通正常（88ms）");

    await userEvent.click(cardButton("备用", "设为激活"));
    expect(await screen.findByText("已激活「备用」")).toBeInTheDocument();
    expect(within(card("主力")).getByText("✓ 连通正常，延迟 88ms")).toBeInTheDocument();

    await userEvent.click(cardButton("主力", "测试"));
    expect(within(card("主力")).queryByText(/连通正常/)).toBeNull();
    await act(async () => answers.get(2)!([500, ""]));
    expect(await screen.findByText("HTTP 500")).toBeInTheDocument();
    expect(card("主力").querySelector(".config-test-result")).toBeNull();
    expect(cardButton("主力", "测试")).toBeEnabled();
  });

  it("a card test that fails in the host shows the fallback", async () => {
    serveConfigs({ [TEST]: () => { throw "请求失败"; } });
    await openConfigPage();
    await userEvent.click(cardButton("备用", "测试"));
    expect(await screen.findByText("测试失败")).toBeInTheDocument();
  });

  it.each([
    ["activation", "设为激活", "POST /api/config/llm/2/activate", "已激活「备用」", "激活失败"],
    ["deletion", "删除", "DELETE /api/config/llm/2", "已删除", "删除失败"],
  ])("%s reports success and reloads, or its failure without reloading", async (_, label, key, success, fallback) => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    let reply: unknown = ok({});
    serveConfigs({ [key]: () => (typeof reply === "function" ? reply() : reply) });
    await openConfigPage();
    let reads = listReads();
    await userEvent.click(cardButton("备用", label));
    expect(await screen.findByText(success)).toBeInTheDocument();
    expect(listReads()).toBe(reads + 1);

    for (const [failure, message] of [
      [[409, "配置已变更"], "配置已变更"],
      [() => { throw "请求失败"; }, fallback],
    ] as const) {
      reply = failure;
      reads = listReads();
      await userEvent.click(cardButton("备用", label));
      expect(await screen.findByText(message)).toBeInTheDocument();
      expect(listReads()).toBe(reads);
    }
  });

  it.each([
    ["activation", "设为激活", "POST /api/config/llm/2/activate", [{ ...MAIN, is_active: false }, { ...SPARE, is_active: true }], () =>
      expect(within(card("备用")).getByText("当前激活")).toBeInTheDocument()],
    ["deletion", "删除", "DELETE /api/config/llm/2", [MAIN], () =>
      expect(screen.queryByText("备用", { selector: ".config-card-name" })).toBeNull()],
  ])("%s is sent once: its button stays off until the reload shows the result", async (_, label, key, after, shown) => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    let answer: (reply: unknown) => void = () => {};
    let relist: ((reply: unknown) => void) | null = null;
    serveConfigs({
      [LIST]: () => (relist === null && listReads() > 1 ? new Promise((resolve) => (relist = resolve)) : ok([MAIN, SPARE])),
      [key]: () => new Promise((resolve) => (answer = resolve)),
    });
    await openConfigPage();
    const sent = () => apiCalls().filter((call) => call === key).length;
    await userEvent.click(cardButton("备用", label));
    await userEvent.click(cardButton("备用", label));
    expect(sent()).toBe(1);
    await act(async () => answer(ok({})));
    expect(relist).not.toBeNull();
    expect(cardButton("备用", label)).toBeDisabled();
    await userEvent.click(cardButton("备用", label));
    expect(sent()).toBe(1);
    await act(async () => relist!(ok(after)));
    shown();
  });

  it("asks before deleting; a declined question sends nothing", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    serveConfigs();
    await openConfigPage();
    await userEvent.click(cardButton("备用", "删除"));
    expect(confirm).toHaveBeenCalledWith("确认删除配置「备用」？此操作不可撤销。");
    expect(apiCalls().filter((call) => call.startsWith("DELETE"))).toEqual([]);
  });

  it.each([
    ["the configuration open in the form closes it", "备用", false],
    ["another configuration leaves the form open", "主力", true],
  ])("deleting %s", async (_, deleted, stays) => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    serveConfigs({ "DELETE /api/config/llm/1": ok({}), "DELETE /api/config/llm/2": ok({}) });
    await openConfigPage();
    await userEvent.click(cardButton("备用", "编辑"));
    await fill({ "API Key": "sk-typed" });
    await userEvent.click(cardButton(deleted, "删除"));
    await screen.findByText("已删除");
    expect(screen.queryByText("编辑配置") !== null).toBe(stays);
    expect(screen.getByRole("button", { name: "+ 新建配置" }).hasAttribute("disabled")).toBe(stays);
  });
});

describe("the update check", () => {
  const CURRENT = "0.2.4";
  it.each([
    ["a newer release", { available: true, status: "update_available", current_version: CURRENT, version: "0.3.0" }, "success", "发现新版本 v0.3.0，请看顶部提示更新"],
    ["no newer release", { available: false, status: "up_to_date", current_version: CURRENT }, "success", "已是最新版本（v0.2.4）"],
    ["an unknown status", { available: false, status: "later", current_version: CURRENT }, "success", "已是最新版本（v0.2.4）"],
    ["a failed check", { available: false, status: "check_failed", current_version: CURRENT, body: "检查更新失败: timeout" }, "error", "检查更新失败: timeout"],
    ["a failed check without a reason", { available: false, status: "check_failed", current_version: CURRENT }, "error", "检查更新失败"],
  ])("%s shows a toast", async (_, result, type, message) => {
    serveConfigs();
    await openConfigPage();
    // The shell's own check has been answered; the button's answer is set from here on.
    servePage({ [LIST]: ok([MAIN]) }, { check_update: result });
    await click("检查更新");
    const toast = await screen.findByText(message);
    expect(toast.closest("[data-toast]")).toHaveAttribute("data-type", type);
  });

  it.each([
    ["a plain-text failure shows the fallback", () => { throw "初始化 updater 失败: no endpoint"; }, "检查更新失败"],
    ["an error object shows its message", () => { throw new Error("bridge gone"); }, "bridge gone"],
  ])("%s", async (_, reply, message) => {
    serveConfigs();
    await openConfigPage();
    servePage({ [LIST]: ok([MAIN]) }, { check_update: reply });
    await click("检查更新");
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(toastTexts().join()).not.toContain("no endpoint");
  });

  it("disables the button while checking", async () => {
    let answer: (result: unknown) => void = () => {};
    serveConfigs();
    await openConfigPage();
    servePage({ [LIST]: ok([MAIN]) }, { check_update: () => new Promise((resolve) => (answer = resolve)) });
    await click("检查更新");
    expect(screen.getByRole("button", { name: "检查中…" })).toBeDisabled();
    await act(async () => answer({ available: false, status: "up_to_date", current_version: CURRENT }));
    expect(screen.getByRole("button", { name: "检查更新" })).toBeEnabled();
  });
});

describe("the notification switch", () => {
  const notices = () => screen.getByRole("checkbox", { name: "系统通知" });

  it("shows the host's setting and keeps what the host answers to a change", async () => {
    let enabled = true;
    serveConfigs({}, {
      notification_setting: () => {
        const [args] = callsOf("notification_setting").slice(-1);
        if (typeof args.enabled === "boolean") enabled = args.enabled;
        return { enabled };
      },
    });
    await openConfigPage();
    await waitFor(() => expect(notices()).toBeChecked());
    expect(notices()).toBeEnabled();
    await userEvent.click(notices());
    await waitFor(() => expect(notices()).not.toBeChecked());
    expect(screen.getByText("已关闭")).toBeInTheDocument();
    expect(callsOf("notification_setting")).toEqual([{}, { enabled: false }]);
    await userEvent.click(notices());
    await waitFor(() => expect(notices()).toBeChecked());
    expect(callsOf("notification_setting").slice(-1)).toEqual([{ enabled: true }]);
  });

  it("a failed change says so and leaves the switch as it was", async () => {
    serveConfigs({}, {
      notification_setting: () => {
        if (callsOf("notification_setting").length > 1) throw "保存 store 失败: 只读文件系统";
        return { enabled: true };
      },
    });
    await openConfigPage();
    await waitFor(() => expect(notices()).toBeChecked());
    await userEvent.click(notices());
    expect(await screen.findByText("保存通知设置失败")).toBeInTheDocument();
    expect(notices()).toBeChecked();
    expect(notices()).toBeEnabled();
  });

  it("cannot be used when the host does not answer", async () => {
    serveConfigs();
    await openConfigPage();
    await waitFor(() => expect(callsOf("notification_setting")).toHaveLength(1));
    expect(notices()).toBeDisabled();
    expect(notices()).not.toBeChecked();
  });
});
