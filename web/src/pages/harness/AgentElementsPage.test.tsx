import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { AgentElement, SnapshotElements, SnapshotVersion } from "../../api/snapshots";
import { renderConsole } from "../../test/renderConsole";
import { apiCalls, ok, servePage } from "../../test/servePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

const LIST = "GET /api/snapshots";
const elementsPath = (version: number) => `GET /api/snapshots/${version}/elements`;

const SIXTY = "一二三四五六七八九十".repeat(6);

const VERSIONS: SnapshotVersion[] = [
  { version: 4, status: "archived", change_summary: SIXTY },
  { version: 3, status: "production", change_summary: "章节写作：新增伏笔技能" },
  { version: 1, status: "archived", change_summary: null },
];

const agent = (name: string, extra: Partial<AgentElement> = {}): AgentElement => ({
  kind: "subagent",
  name,
  prompt: { body: `${name} 的提示词` },
  skills: [{ path: `skills/${name}/SKILL.md`, load_error: null }],
  middlewares: [{ class_name: "TraceMiddleware", hook: "around_call" }],
  ...extra,
});

const ELEMENTS: SnapshotElements = {
  subagent_relations: [{ from: "总编排", to: "写作", role: "正文产出" }],
  agents: [agent("总编排", { kind: "meta" }), agent("写作")],
  has_source: true,
};

function serveHarness(api: Record<string, unknown> = {}) {
  servePage({
    [LIST]: ok(VERSIONS),
    [elementsPath(4)]: ok({ ...ELEMENTS, agents: [agent("写作", { prompt: { body: "v4 的写作" } })] }),
    [elementsPath(3)]: ok(ELEMENTS),
    [elementsPath(1)]: ok({ subagent_relations: [], agents: [agent("总编排", { kind: "meta" })], has_source: false }),
    ...api,
  });
}

async function openHarness() {
  renderConsole(["/harness"]);
  await screen.findByText(/^Agent 结构（/);
}

const selector = () => screen.getByLabelText("选择版本：") as HTMLSelectElement;
const agentCard = (name: string) => screen.getByText(name, { selector: ".agent-name" }).closest(".agent-card") as HTMLElement;
const toggle = (name: string) => userEvent.click(within(agentCard(name)).getByRole("button"));
const openCards = () => [...document.querySelectorAll(".agent-card-body")].map((body) => body.closest(".agent-card")?.querySelector(".agent-name")?.textContent);
const listReads = () => apiCalls().filter((call) => call === LIST).length;

describe("the version list", () => {
  it("offers every version in the order received, with the production mark and cut summaries", async () => {
    serveHarness();
    await openHarness();
    expect([...selector().options].map((option) => [option.value, option.textContent])).toEqual([
      ["4", `v4  — ${SIXTY.slice(0, 40)}`],
      ["3", "v3 （生产） — 章节写作：新增伏笔技能"],
      ["1", "v1  — 无说明"],
    ]);
  });

  it.each([
    ["the production version, not the first", VERSIONS, "3"],
    ["the first version without a production one", [VERSIONS[0], VERSIONS[2]], "4"],
  ])("selects %s when the page opens", async (_, versions, selected) => {
    serveHarness({ [LIST]: ok(versions) });
    await openHarness();
    expect(selector()).toHaveValue(selected);
    expect(apiCalls().filter((call) => call.endsWith("/elements"))).toEqual([elementsPath(Number(selected))]);
  });

  it("shows only the loading text until the list answers", async () => {
    let answer: (reply: unknown) => void = () => {};
    serveHarness({ [LIST]: () => new Promise((resolve) => (answer = resolve)) });
    renderConsole(["/harness"]);
    expect(await screen.findByText("加载版本列表…")).toHaveClass("page-loading");
    expect(screen.queryByText("Agent 要素", { selector: "h1" })).toBeNull();
    await act(async () => answer(ok(VERSIONS)));
    expect(await screen.findByText("Agent 结构（2）")).toBeInTheDocument();
  });

  it.each([
    ["a refusal shows the server's text", [500, "数据库错误"], "数据库错误"],
    ["a host failure shows the fallback", () => { throw "请求失败"; }, "读取版本列表失败"],
  ])("%s; the page stays with an empty choice", async (_, reply, message) => {
    serveHarness({ [LIST]: reply });
    renderConsole(["/harness"]);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(selector().options).toHaveLength(0);
    expect(screen.getByText("加载 Agent 要素…")).toBeInTheDocument();
  });

  it("reads the list again on every change of version, keeping the selection", async () => {
    let reply: unknown = ok(VERSIONS);
    serveHarness({ [LIST]: () => (typeof reply === "function" ? reply() : reply) });
    await openHarness();
    // The opening read and the one after the automatic choice.
    expect(listReads()).toBe(2);
    reply = ok([{ version: 9, status: "production", change_summary: "新发布" }, ...VERSIONS]);
    await userEvent.selectOptions(selector(), "1");
    await screen.findByText("v9 （生产） — 新发布");
    expect(listReads()).toBe(3);
    expect(selector()).toHaveValue("1");

    reply = () => { throw "请求失败"; };
    await userEvent.selectOptions(selector(), "4");
    expect(await screen.findByText("读取版本列表失败")).toBeInTheDocument();
    expect(selector()).toHaveValue("4");
    expect(selector().options).toHaveLength(4);
  });
});

describe("the elements of a version", () => {
  it("shows relations as chips, agent cards with kind badges and counts, all closed", async () => {
    serveHarness({
      [elementsPath(3)]: ok({
        ...ELEMENTS,
        agents: [agent("总编排", { kind: "meta" }), agent("空手", { kind: "tool", skills: [], middlewares: [] })],
      }),
    });
    await openHarness();
    const chip = document.querySelector(".relation-item") as HTMLElement;
    expect([...chip.children].map((part) => [part.className, part.textContent])).toEqual([
      ["relation-from", "总编排"], ["relation-arrow", "→"], ["relation-to", "写作"], ["relation-role", "正文产出"],
    ]);
    expect(within(agentCard("总编排")).getByText("meta")).toHaveClass("agent-kind", "meta");
    expect(within(agentCard("空手")).getByText("tool")).toHaveClass("agent-kind", "tool");
    expect(within(agentCard("总编排")).getByText("1 skills / 1 middleware")).toHaveClass("agent-meta");
    expect(within(agentCard("空手")).getByText("0 skills / 0 middleware")).toBeInTheDocument();
    expect(openCards()).toEqual([]);
    expect([...document.querySelectorAll(".caret")].map((caret) => caret.textContent)).toEqual(["▸", "▸"]);
    expect(screen.queryByText(/此版本无源码快照/)).toBeNull();

    await toggle("空手");
    expect(within(agentCard("空手")).getByText("▾")).toHaveClass("caret");
    expect([...agentCard("空手").querySelectorAll(".agent-section-title")].map((t) => t.textContent)).toEqual(["Prompt"]);
  });

  it("shows the open card's prompt, skills with load errors and middlewares with dashes for empty names", async () => {
    serveHarness({
      [elementsPath(3)]: ok({
        ...ELEMENTS,
        agents: [agent("写作", {
          skills: [{ path: "skills/a/SKILL.md", load_error: null }, { path: "skills/b/SKILL.md", load_error: "SKILL.md 不存在" }],
          middlewares: [{ class_name: "", hook: "after_model" }, { class_name: "Budget", hook: "" }],
        })],
      }),
    });
    await openHarness();
    await toggle("写作");
    const card = agentCard("写作");
    expect([...card.querySelectorAll(".agent-section-title")].map((t) => t.textContent)).toEqual([
      "Prompt", "Skills（2）", "Middlewares（2）",
    ]);
    expect(within(card).getByText("写作 的提示词")).toHaveClass("agent-prompt");
    expect([...card.querySelectorAll(".skill-item")].map((item) => item.textContent)).toEqual([
      "skills/a/SKILL.md", "skills/b/SKILL.md⚠ SKILL.md 不存在",
    ]);
    expect(within(card).getByText("⚠ SKILL.md 不存在")).toHaveClass("skill-error");
    expect([...card.querySelectorAll(".mw-item")].map((item) => [...item.children].map((c) => c.textContent))).toEqual([
      ["—", "after_model"], ["Budget", "—"],
    ]);
  });

  it.each([
    ["an empty prompt shows no block", "", null],
    ["a prompt of 500 characters shows in full", "字".repeat(500), "字".repeat(500)],
    ["a prompt of 501 characters is cut with an ellipsis", "字".repeat(501), `${"字".repeat(500)}…`],
    ["a cut never splits a character", "😀".repeat(501), `${"😀".repeat(500)}…`],
  ])("%s", async (_, body, shown) => {
    serveHarness({ [elementsPath(3)]: ok({ ...ELEMENTS, agents: [agent("写作", { prompt: { body } })] }) });
    await openHarness();
    await toggle("写作");
    expect(agentCard("写作").querySelector(".agent-prompt")?.textContent ?? null).toBe(shown);
  });

  it("without relations shows no relations section; without a source the warning follows the agents", async () => {
    serveHarness();
    await openHarness();
    await userEvent.selectOptions(selector(), "1");
    const warning = await screen.findByText("⚠ 此版本无源码快照（source_commit 缺失），仅显示配置信息");
    expect(warning).toHaveClass("source-warning");
    expect(screen.queryByText("编排关系")).toBeNull();
    expect(warning.previousElementSibling).toHaveClass("agents-section");
  });

  it("takes missing lists and a missing prompt as empty", async () => {
    serveHarness({ [elementsPath(3)]: ok({ agents: [{ kind: "meta", name: "残缺" }], has_source: true }) });
    await openHarness();
    expect(screen.getByText("Agent 结构（1）")).toBeInTheDocument();
    expect(within(agentCard("残缺")).getByText("0 skills / 0 middleware")).toBeInTheDocument();
    await toggle("残缺");
    expect(agentCard("残缺").querySelector(".agent-section")).toBeNull();
    expect(screen.queryByText("编排关系")).toBeNull();
  });

  it.each([
    ["skills", { agents: [agent("写作", { skills: [null, { path: "skills/a/SKILL.md", load_error: null }] as never })] }],
    ["middlewares", { agents: [agent("写作", { middlewares: [null, { class_name: "TraceMiddleware", hook: "around_call" }] as never })] }],
    ["subagent_relations", { subagent_relations: [null, 5, { from: "总编排", to: "写作", role: "正文产出" }], agents: [agent("写作")] }],
  ])("entries of %s that are not objects are left out", async (_, answer) => {
    serveHarness({ [elementsPath(3)]: ok({ ...ELEMENTS, ...answer }) });
    await openHarness();
    expect(within(agentCard("写作")).getByText("1 skills / 1 middleware")).toBeInTheDocument();
    expect([...document.querySelectorAll(".relation-item")].map((chip) => chip.textContent)).toEqual(["总编排→写作正文产出"]);
    await toggle("写作");
    expect([...agentCard("写作").querySelectorAll(".skill-item, .mw-item")].map((line) => line.textContent)).toEqual([
      expect.stringMatching(/^skills\/.*SKILL\.md$/), "TraceMiddlewarearound_call",
    ]);
  });

  it("an answer without any agent list shows zero agents", async () => {
    serveHarness({ [elementsPath(3)]: ok({}) });
    await openHarness();
    expect(screen.getByText("Agent 结构（0）")).toBeInTheDocument();
  });

  it.each([
    ["a refusal shows the server's text", [404, "版本不存在"], "版本不存在"],
    ["a host failure shows the fallback", () => { throw "请求失败"; }, "读取 Agent 要素失败"],
  ])("%s and the page keeps waiting for another choice", async (_, reply, message) => {
    serveHarness({ [elementsPath(3)]: reply });
    renderConsole(["/harness"]);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.getByText("加载 Agent 要素…")).toBeInTheDocument();
    await userEvent.selectOptions(selector(), "4");
    expect(await screen.findByText("Agent 结构（1）")).toBeInTheDocument();
  });
});

describe("opening cards and switching versions", () => {
  it("keeps one card open at a time, remembered by name across versions", async () => {
    serveHarness();
    await openHarness();
    await toggle("总编排");
    expect(openCards()).toEqual(["总编排"]);
    await toggle("写作");
    expect(openCards()).toEqual(["写作"]);
    await toggle("写作");
    expect(openCards()).toEqual([]);

    await toggle("写作");
    await userEvent.selectOptions(selector(), "4");
    expect(await screen.findByText("v4 的写作")).toBeInTheDocument();
    expect(openCards()).toEqual(["写作"]);
    await userEvent.selectOptions(selector(), "1");
    await screen.findByText(/此版本无源码快照/);
    expect(openCards()).toEqual([]);
  });

  it("drops elements answered for a version that is no longer selected", async () => {
    const answers = new Map<number, (reply: unknown) => void>();
    const pending = (version: number) => () => new Promise((resolve) => answers.set(version, resolve));
    serveHarness({ [elementsPath(3)]: pending(3), [elementsPath(4)]: pending(4), [elementsPath(1)]: pending(1) });
    renderConsole(["/harness"]);
    await screen.findByText("加载 Agent 要素…");
    await userEvent.selectOptions(selector(), "4");
    await userEvent.selectOptions(selector(), "1");
    // The later choice answers first, then the earlier ones arrive late.
    await act(async () => answers.get(1)!(ok({ subagent_relations: [], agents: [agent("一号")], has_source: true })));
    expect(screen.getByText("一号")).toBeInTheDocument();
    await act(async () => {
      answers.get(4)!(ok({ ...ELEMENTS, agents: [agent("四号")] }));
      answers.get(3)!(ok({ ...ELEMENTS, agents: [agent("三号")] }));
    });
    expect(screen.getByText("一号")).toBeInTheDocument();
    expect(screen.queryByText("四号")).toBeNull();
    expect(screen.queryByText("三号")).toBeNull();
    expect(selector()).toHaveValue("1");
  });

  it("shows the loading text while a newly chosen version loads", async () => {
    let answer: (reply: unknown) => void = () => {};
    serveHarness({ [elementsPath(4)]: () => new Promise((resolve) => (answer = resolve)) });
    await openHarness();
    await userEvent.selectOptions(selector(), "4");
    expect(screen.getByText("加载 Agent 要素…")).toBeInTheDocument();
    expect(screen.queryByText("Agent 结构（2）")).toBeNull();
    await act(async () => answer(ok(ELEMENTS)));
    expect(screen.getByText("Agent 结构（2）")).toBeInTheDocument();
  });
});
