import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { callsOf } from "../../test/nativeMock";
import { renderConsole } from "../../test/renderConsole";
import { apiCalls, ok, servePage } from "../../test/servePage";

vi.mock("../../api/native", () => import("../../test/nativeMock"));

const GOLDEN = "GET /api/dataset/cases?layer=golden";
const GROWING = "GET /api/dataset/cases?layer=growing";
const REVISION = "GET /api/dataset/golden-revision";
const TASKS = "GET /api/promote/tasks?status=needs_confirm&page=1&page_size=50";
const NEVER = () => new Promise(() => {});

const entry = (caseId: string, extra: object = {}) => ({
  case_id: caseId,
  title: `标题 ${caseId}`,
  demand_revision: "rev-0123456789abcdef",
  source_trace_id: "trace-0123456789abcdef",
  has_reference: true,
  promoted_at: "2025-03-15T14:05:09.123Z",
  created_by: "executor",
  ...extra,
});

const detailOf = (caseEntry: ReturnType<typeof entry>, layer: string, extra: object = {}) => ({
  ...caseEntry,
  layer,
  status: layer === "golden" ? "frozen" : "active",
  demand_md: "# 需求\n\n- 体裁：短篇",
  reference_md: "# 终稿\n\n正文",
  ...extra,
});

const task = (id: string, score: number | null, extra: object = {}) => ({
  task_id: `task-${id}`,
  trace_id: `trace-${id}-0123456789abcdef`,
  judge_scores: { content_overall: score, is_badcase: false },
  judge_verdict: "needs_human",
  status: "needs_confirm",
  created_at: "2025-03-15T14:05:09.123Z",
  ...extra,
});

const REVISION_OK = { revision: "0123456789abcdef0123", locked: true, intact: true, case_count: 6 };
const G1 = entry("case-001");
const W7 = entry("case-007", { demand_revision: null, has_reference: false, created_by: "alice" });
const W8 = entry("case-008", { title: "", source_trace_id: null, promoted_at: null });

function serveDataset(api: Record<string, unknown> = {}) {
  servePage({
    [GOLDEN]: ok({ cases: [G1], total: 1 }),
    [REVISION]: ok(REVISION_OK),
    [GROWING]: ok({ cases: [W7, W8], total: 2 }),
    [TASKS]: ok({ tasks: [task("a", 0.9)], total: 1, page: 1, page_size: 50 }),
    ...api,
  });
}

async function openTab(name: string) {
  await userEvent.click(screen.getByRole("tab", { name }));
}

const count = (call: string) => apiCalls().filter((sent) => sent === call).length;
const row = (text: string) => screen.getByText(text).closest("tr") as HTMLElement;
const cells = (text: string) => [...row(text).querySelectorAll("td")].map((cell) => cell.textContent);
const sheet = () => screen.getByRole("dialog");
const bodies = (path: string) =>
  callsOf("http_request")
    .map(({ request }) => request as { method: string; path: string; body: unknown })
    .filter((request) => request.method === "POST" && request.path.endsWith(path))
    .map((request) => request.body);
const toastTexts = () => [...document.querySelectorAll("[data-toast]")].map((toast) => toast.textContent);

describe("the tabs", () => {
  it("opens on Golden with only its pane mounted, and each tab reads afresh when shown", async () => {
    serveDataset();
    renderConsole(["/dataset"]);
    expect(await screen.findByText("标题 case-001")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "数据集" })).toBeInTheDocument();
    expect(screen.getByText(/^评估集两层结构：Golden（冻结基准，benchmark 用）/)).toHaveClass("page-desc");
    expect(screen.getAllByRole("tab").map((tab) => [tab.textContent, tab.getAttribute("aria-selected")])).toEqual([
      ["Golden", "true"], ["Growing", "false"], ["待标注", "false"],
    ]);
    expect(document.querySelectorAll(".tab-pane:not(:empty)")).toHaveLength(1);
    expect(apiCalls()).toEqual([GOLDEN, REVISION]);

    await openTab("Growing");
    expect(await screen.findByText("标题 case-007")).toBeInTheDocument();
    expect(screen.queryByText("标题 case-001")).toBeNull();
    await openTab("Golden");
    expect(await screen.findByText("标题 case-001")).toBeInTheDocument();
    expect([count(GOLDEN), count(REVISION), count(GROWING), count(TASKS)]).toEqual([2, 2, 1, 0]);
  });

  it("walks with the arrow keys, round from the last tab to the first and back, activating on focus", async () => {
    serveDataset();
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    const user = userEvent.setup();
    const selected = () => screen.getByRole("tab", { selected: true }).textContent;
    act(() => screen.getByRole("tab", { name: "Golden" }).focus());
    const walk: Array<[string, string]> = [
      ["{ArrowRight}", "Growing"], ["{ArrowRight}", "待标注"], ["{ArrowRight}", "Golden"], ["{ArrowLeft}", "待标注"],
    ];
    for (const [key, tab] of walk) {
      await user.keyboard(key);
      expect(selected()).toBe(tab);
      expect(screen.getByRole("tab", { name: tab })).toHaveFocus();
    }
    expect(await screen.findByText("trace-a-01234567")).toBeInTheDocument();
  });
});

describe("the golden tab", () => {
  it("shows the revision bar and every column in its display form", async () => {
    serveDataset();
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    const bar = document.querySelector(".golden-revision-bar") as HTMLElement;
    expect([...bar.querySelectorAll(".rev-label")].map((label) => label.textContent)).toEqual(["Revision", "锁定", "完整性", "Case 数"]);
    expect(within(bar).getByText("0123456789ab")).toHaveClass("rev-value", "mono");
    expect(within(bar).getByText("已锁定")).toHaveClass("rev-badge", "ok");
    expect(within(bar).getByText("完好")).toHaveClass("rev-badge", "ok");
    expect(within(bar).getByText("6")).toBeInTheDocument();
    expect([...document.querySelectorAll("th")].map((th) => th.textContent)).toEqual([
      "Case ID", "标题", "Revision", "来源 Trace", "参考终稿", "升级时间", "操作",
    ]);
    expect(cells("标题 case-001")).toEqual([
      "case-001", "标题 case-001", "rev-01234567", "trace-0123456789", "✓", "2025-03-15 14:05:09", "详情",
    ]);
  });

  it.each([
    [{ locked: false, intact: false, revision: null }, ["—", "未锁定", "已篡改"], ["warn", "danger"]],
    [{ locked: true, intact: false }, ["0123456789ab", "已锁定", "已篡改"], ["ok", "danger"]],
  ])("a revision of %j shows %j", async (revision, texts, badges) => {
    serveDataset({ [REVISION]: ok({ ...REVISION_OK, ...revision }) });
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    const bar = document.querySelector(".golden-revision-bar") as HTMLElement;
    expect([bar.querySelector(".rev-value")?.textContent, ...[...bar.querySelectorAll(".rev-badge")].map((b) => b.textContent)]).toEqual(texts);
    expect([...bar.querySelectorAll(".rev-badge")].map((b) => b.classList[1])).toEqual(badges);
  });

  it.each([
    ["refused", [500, "boom"], [500, "boom"]],
    ["malformed", ok({ cases: "none" }), ok([REVISION_OK])],
  ])("%s reads show the empty box and no bar, without a message", async (_, cases, revision) => {
    serveDataset({ [GOLDEN]: cases, [REVISION]: revision });
    renderConsole(["/dataset"]);
    expect(await screen.findByText("暂无 golden 基准 case")).toHaveClass("monitor-empty");
    expect(document.querySelector(".golden-revision-bar")).toBeNull();
    expect(toastTexts()).toEqual([]);
  });

  it("opens the case sheet without promotion, and Escape closes it", async () => {
    let answer: (reply: unknown) => void = () => {};
    serveDataset({ "GET /api/dataset/cases/case-001?layer=golden": () => new Promise((resolve) => (answer = resolve)) });
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "详情" }));
    expect(within(sheet()).getByRole("heading", { name: "标题 case-001" })).toBeInTheDocument();
    expect(within(sheet()).getByText("加载中…")).toHaveClass("sheet-loading");
    await act(async () => answer(ok(detailOf(G1, "golden"))));

    const meta = [...sheet().querySelectorAll(".meta-row")].map((r) => [r.children[0].textContent, r.children[1].textContent]);
    expect(meta).toEqual([
      ["Case ID", "case-001"], ["层级", "golden"], ["Revision", "rev-01234567"], ["来源 Trace", "trace-0123456789"],
      ["升级时间", "2025-03-15 14:05:09"], ["创建者", "executor"], ["状态", "frozen"],
    ]);
    expect([...sheet().querySelectorAll(".case-section-title")].map((t) => t.textContent)).toEqual(["demand.md", "reference.md（编辑终稿）"]);
    expect(sheet().querySelector(".case-md")?.textContent).toBe("# 需求\n\n- 体裁：短篇");
    expect(within(sheet()).queryByRole("button", { name: /升级/ })).toBeNull();

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["a refusal shows the server's text", () => [404, "case 不存在"], "case 不存在"],
    ["a host failure shows the fallback", () => { throw "请求失败"; }, "读取 case 内容失败"],
  ])("a failed case read: %s and the sheet stays open and empty", async (_, reply, message) => {
    serveDataset({ "GET /api/dataset/cases/case-001?layer=golden": reply });
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    await userEvent.click(screen.getByRole("button", { name: "详情" }));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(sheet().querySelector(".sheet-body")?.textContent).toBe("");
  });
});

describe("the growing tab", () => {
  const PROMOTE_W7 = "POST /api/dataset/cases/case-007/promote";

  async function openGrowing(api: Record<string, unknown> = {}) {
    serveDataset(api);
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    await openTab("Growing");
    await screen.findByText("标题 case-007");
  }

  it("lists the cases with their creators and the missing values as dashes", async () => {
    await openGrowing();
    expect([...document.querySelectorAll("th")].map((th) => th.textContent)).toEqual([
      "Case ID", "标题", "来源 Trace", "参考终稿", "入库时间", "创建者", "操作",
    ]);
    expect(cells("标题 case-007")).toEqual(["case-007", "标题 case-007", "trace-0123456789", "—", "2025-03-15 14:05:09", "alice", "详情↑ Golden"]);
    expect(cells("case-008").slice(2, 5)).toEqual(["—", "✓", "—"]);
  });

  it("shows the empty box when there are no growing cases", async () => {
    serveDataset({ [GROWING]: ok({ cases: [] }) });
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    await openTab("Growing");
    expect(await screen.findByText("暂无 growing 探索 case（待标注 accept 后入库）")).toHaveClass("monitor-empty");
  });

  it("asks before promoting, and a declined question sends nothing", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await openGrowing();
    await userEvent.click(within(row("标题 case-007")).getByRole("button", { name: "↑ Golden" }));
    expect(confirm).toHaveBeenCalledWith("确认将 case-007 升级到 golden？此操作会重算 golden revision。");
    expect(bodies("/promote")).toEqual([]);
  });

  it.each([
    ["the new revision's first 12 characters", { demand_revision: "fedcba9876543210fedc" }, "已升级到 golden（revision fedcba987654）"],
    ["a question mark for a missing revision", {}, "已升级到 golden（revision ?）"],
  ])("marks the row while promoting, then toasts %s and reloads", async (_, reply, message) => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    let answer: (value: unknown) => void = () => {};
    await openGrowing({ [PROMOTE_W7]: () => new Promise((resolve) => (answer = resolve)) });
    const listed = count(GROWING);
    await userEvent.click(within(row("标题 case-007")).getByRole("button", { name: "↑ Golden" }));
    expect(within(row("标题 case-007")).getByRole("button", { name: "升级中…" })).toBeDisabled();
    expect(within(row("case-008")).getByRole("button", { name: "↑ Golden" })).toBeEnabled();
    expect(bodies("/promote")).toEqual([{}]);
    await act(async () => answer(ok(reply)));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(within(row("标题 case-007")).getByRole("button", { name: "↑ Golden" })).toBeEnabled();
    expect(count(GROWING)).toBe(listed + 1);
  });

  it.each([
    ["a refusal shows the server's text", () => [409, "case case-007 已在 golden 层"], "case case-007 已在 golden 层"],
    ["a host failure shows the fallback", () => { throw "请求失败"; }, "升级失败"],
  ])("a failed promotion: %s, and the list is not reloaded", async (_, reply, message) => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await openGrowing({ [PROMOTE_W7]: reply });
    const listed = count(GROWING);
    await userEvent.click(within(row("标题 case-007")).getByRole("button", { name: "↑ Golden" }));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(within(row("标题 case-007")).getByRole("button", { name: "↑ Golden" })).toBeEnabled();
    expect(count(GROWING)).toBe(listed);
  });

  it("offers promotion in its sheet, which closes once the case is promoted", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await openGrowing({
      "GET /api/dataset/cases/case-008?layer=growing": ok(detailOf(W8, "growing", { reference_md: "" })),
      "POST /api/dataset/cases/case-008/promote": ok({ demand_revision: "0123456789abcdef" }),
    });
    const user = userEvent.setup();
    await user.click(within(row("case-008")).getByRole("button", { name: "详情" }));
    // Without a title the case id names the sheet; the rows without a value are left out.
    expect(within(sheet()).getByRole("heading", { name: "case-008" })).toBeInTheDocument();
    const promote = await within(sheet()).findByRole("button", { name: "↑ 升级到 Golden" });
    expect([...sheet().querySelectorAll(".meta-key")].map((key) => key.textContent)).toEqual(["Case ID", "层级", "Revision", "创建者", "状态"]);
    expect([...sheet().querySelectorAll(".case-section-title")].map((t) => t.textContent)).toEqual(["demand.md"]);
    const listed = count(GROWING);
    await user.click(promote);
    expect(await screen.findByText("已升级到 golden（revision 0123456789ab）")).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(count(GROWING)).toBe(listed + 1);
  });
});

describe("the review tab", () => {
  const DECIDE_A = "POST /api/promote/tasks/task-a/decide";

  async function openReview(api: Record<string, unknown> = {}) {
    serveDataset(api);
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    await openTab("待标注");
    await screen.findByText("trace-a-01234567");
  }

  it("shows each task's score tier, badcase mark, verdict, status and time, and opens its trace", async () => {
    await openReview({
      [TASKS]: ok({
        tasks: [
          task("a", 0.9),
          task("b", 0.8, { judge_verdict: "auto_promote" }),
          task("c", 0.4, { judge_verdict: "" }),
          task("d", 0.3999, { judge_scores: { content_overall: 0.3999, is_badcase: true }, judge_verdict: "auto_reject" }),
          task("e", null, { judge_scores: null, judge_verdict: "escalated", status: "parked", created_at: null }),
        ],
      }),
      "GET /api/traces/trace-a-0123456789abcdef": NEVER,
    });
    const scoreCells = ["a", "b", "c", "d", "e"].map((id) => row(`trace-${id}-01234567`).querySelectorAll("td")[1]);
    expect(scoreCells.map((cell) => [...cell.children].map((badge) => [badge.textContent, badge.className]))).toEqual([
      [["0.90", "judge-badge high"]],
      [["0.80", "judge-badge high"]],
      [["0.40", "judge-badge mid"]],
      [["0.40", "judge-badge low"], ["⚠", "judge-badge badcase"]],
      [["未评", "judge-badge none"]],
    ]);
    expect(within(scoreCells[3]).getByText("⚠")).toHaveAttribute("title", "badcase");
    expect(cells("trace-a-01234567").slice(2)).toEqual(["需人工", "待确认", "2025-03-15 14:05:09", "收拒"]);
    expect(cells("trace-c-01234567")[2]).toBe("—");
    expect(cells("trace-e-01234567").slice(2, 5)).toEqual(["escalated", "parked", "—"]);
    expect(within(row("trace-a-01234567")).getByText("待确认")).toHaveClass("session-status", "needs_confirm");

    const link = screen.getByRole("button", { name: "trace-a-01234567" });
    expect(link).toHaveClass("action-link", "mono");
    expect(link).toHaveAttribute("title", "查看 trace 详情");
    await userEvent.click(link);
    expect(screen.getByTestId("location").textContent).toBe("/traces/trace-a-0123456789abcdef");
  });

  it("shows the empty box when nothing waits", async () => {
    serveDataset({ [TASKS]: ok({ tasks: [] }) });
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    await openTab("待标注");
    expect(await screen.findByText("暂无待标注任务（后台调度器 5 分钟扫描一次自动发现）")).toHaveClass("monitor-empty");
  });

  describe("rejecting", () => {
    it("asks first, and a declined question sends nothing", async () => {
      const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
      await openReview();
      await userEvent.click(screen.getByRole("button", { name: "拒" }));
      expect(confirm).toHaveBeenCalledWith("确认拒绝 trace-a-01234567？该 trace 不会入数据集。");
      expect(bodies("/decide")).toEqual([]);
    });

    it.each([
      ["succeeds with a toast and a reload", ok({ status: "rejected" }), "已拒绝", 1],
      ["refused shows the server's text", [409, "任务不在待确认状态"], "任务不在待确认状态", 0],
      ["failing in the host shows the fallback", () => { throw "请求失败"; }, "操作失败", 0],
    ])("%s", async (_, reply, message, reloads) => {
      vi.spyOn(window, "confirm").mockReturnValue(true);
      await openReview({ [DECIDE_A]: reply });
      const listed = count(TASKS);
      await userEvent.click(screen.getByRole("button", { name: "拒" }));
      expect(await screen.findByText(message)).toBeInTheDocument();
      expect(bodies("/decide")).toEqual([{ decision: "reject" }]);
      expect(count(TASKS)).toBe(listed + reloads);
    });

    it("is sent once: the buttons stay off until the reload no longer lists the task, and a refusal frees them", async () => {
      vi.spyOn(window, "confirm").mockReturnValue(true);
      let decide: () => unknown = () => [409, "任务不在待确认状态"];
      let relist: ((reply: unknown) => void) | null = null;
      let rejected = false;
      await openReview({
        [DECIDE_A]: () => decide(),
        [TASKS]: () => (rejected ? new Promise((resolve) => (relist = resolve)) : ok({ tasks: [task("a", 0.9)] })),
      });
      const reject = () => within(row("trace-a-01234567")).getByRole("button", { name: "拒" });
      await userEvent.click(reject());
      expect(await screen.findByText("任务不在待确认状态")).toBeInTheDocument();
      expect(reject()).toBeEnabled();

      let answer: (reply: unknown) => void = () => {};
      decide = () => new Promise((resolve) => (answer = resolve));
      await userEvent.click(reject());
      await userEvent.click(reject());
      expect(bodies("/decide")).toHaveLength(2);
      rejected = true;
      await act(async () => answer(ok({ status: "rejected" })));
      expect(relist).not.toBeNull();
      expect(reject()).toBeDisabled();
      expect(within(row("trace-a-01234567")).getByRole("button", { name: "收" })).toBeDisabled();
      await userEvent.click(reject());
      expect(bodies("/decide")).toHaveLength(2);
      await act(async () => relist!(ok({ tasks: [] })));
      expect(screen.queryByText("trace-a-01234567")).toBeNull();
    });
  });

  describe("accepting", () => {
    async function openAccept(api: Record<string, unknown> = {}) {
      await openReview(api);
      await userEvent.click(screen.getByRole("button", { name: "收" }));
      return sheet();
    }
    const mode = (label: string) => within(sheet()).getByRole("radio", { name: label });

    it("into the first growing case by default, then closes and reloads", async () => {
      await openAccept({ [DECIDE_A]: ok({ case_id: "case-007-0123456789" }) });
      expect(within(sheet()).getByRole("heading", { name: "收入 Growing" })).toBeInTheDocument();
      expect(sheet().querySelector(".accept-task-info")?.textContent).toBe("来源 Trace：trace-a-01234567Judge：0.90");
      await within(sheet()).findByRole("option", { name: "case-007 — 标题 case-007" });
      expect(mode("归入已有 case")).toBeChecked();
      expect(mode("归入已有 case").closest("label")).toHaveClass("accept-mode-opt", "active");
      expect(within(sheet()).getAllByRole("option").map((option) => option.getAttribute("value"))).toEqual(["case-007", "case-008"]);
      const listed = count(TASKS);
      await userEvent.click(within(sheet()).getByRole("button", { name: "确认收入" }));
      expect(await screen.findByText("已收入 growing（case case-007-012）")).toBeInTheDocument();
      expect(bodies("/decide")).toEqual([{ decision: "accept", target_case_id: "case-007" }]);
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(count(TASKS)).toBe(listed + 1);
    });

    it("as a new case: refuses a blank title, then sends the trimmed title and the demand as typed", async () => {
      await openAccept({ [GROWING]: ok({ cases: [] }), [DECIDE_A]: ok({}) });
      expect(mode("新建 case")).toBeChecked();
      expect(mode("归入已有 case")).toBeDisabled();
      const user = userEvent.setup();
      await user.type(within(sheet()).getByPlaceholderText("如：都市言情-001"), "   ");
      await user.click(within(sheet()).getByRole("button", { name: "确认收入" }));
      expect(await screen.findByText("请填写新 case 标题")).toBeInTheDocument();
      expect(bodies("/decide")).toEqual([]);

      await user.type(within(sheet()).getByPlaceholderText("如：都市言情-001"), "都市-9 ");
      await user.type(within(sheet()).getByPlaceholderText("标注者规范化后的创作需求…"), "  需求 ");
      await user.type(within(sheet()).getByPlaceholderText("留空则后端自动从 trace 的 user_edit 事件提取"), "  ");
      await user.click(within(sheet()).getByRole("button", { name: "确认收入" }));
      expect(await screen.findByText("已收入 growing（case ?）")).toBeInTheDocument();
      expect(bodies("/decide")).toEqual([{ decision: "accept", new_case_title: "都市-9", demand_md: "  需求 " }]);
    });

    it("keeps what the operator typed when the growing cases arrive late; untouched, it moves to the first case", async () => {
      let arrive: (reply: unknown) => void = () => {};
      await openAccept({ [GROWING]: () => new Promise((resolve) => (arrive = resolve)) });
      expect(mode("新建 case")).toBeChecked();
      await userEvent.type(within(sheet()).getByPlaceholderText("如：都市言情-001"), "先写的标题");
      await act(async () => arrive(ok({ cases: [W7] })));
      expect(mode("新建 case")).toBeChecked();
      expect(mode("归入已有 case")).toBeEnabled();
      expect(within(sheet()).getByPlaceholderText("如：都市言情-001")).toHaveValue("先写的标题");

      await userEvent.keyboard("{Escape}");
      await userEvent.click(screen.getByRole("button", { name: "收" }));
      expect(within(sheet()).getByPlaceholderText("如：都市言情-001")).toHaveValue("");
      await act(async () => arrive(ok({ cases: [W7] })));
      expect(mode("归入已有 case")).toBeChecked();
      expect(within(sheet()).getByRole("combobox")).toHaveValue("case-007");
    });

    it("an answer closes only the sheet of its own task: another task's typed demand stays", async () => {
      let answer: (value: unknown) => void = () => {};
      await openReview({
        [TASKS]: ok({ tasks: [task("a", 0.9), task("b", 0.5)] }),
        [DECIDE_A]: () => new Promise((resolve) => (answer = resolve)),
      });
      const user = userEvent.setup();
      await user.click(within(row("trace-a-01234567")).getByRole("button", { name: "收" }));
      await within(sheet()).findByRole("option", { name: "case-007 — 标题 case-007" });
      await user.click(within(sheet()).getByRole("button", { name: "确认收入" }));
      expect(within(sheet()).getByRole("button", { name: "提交中…" })).toBeDisabled();
      await user.keyboard("{Escape}");

      await user.click(within(row("trace-b-01234567")).getByRole("button", { name: "收" }));
      await within(sheet()).findByRole("option", { name: "case-007 — 标题 case-007" });
      expect(within(sheet()).getByRole("button", { name: "确认收入" })).toBeEnabled();
      await user.click(mode("新建 case"));
      await user.type(within(sheet()).getByPlaceholderText("标注者规范化后的创作需求…"), "B 的需求");
      await act(async () => answer(ok({ case_id: "case-007" })));
      expect(await screen.findByText("已收入 growing（case case-007）")).toBeInTheDocument();
      expect(sheet().querySelector(".accept-task-info")?.textContent).toContain("trace-b-01234567");
      expect(within(sheet()).getByPlaceholderText("标注者规范化后的创作需求…")).toHaveValue("B 的需求");
      expect(within(sheet()).getByRole("button", { name: "确认收入" })).toBeEnabled();
    });

    it.each([
      ["a refusal shows the server's text", () => [404, "目标 case 不存在"], "目标 case 不存在"],
      ["a host failure shows the fallback", () => Promise.reject("请求失败"), "操作失败"],
    ])("a failed decision: %s, and the sheet stays open with its input", async (_, reply, message) => {
      let answer: (value: unknown) => void = () => {};
      await openAccept({ [DECIDE_A]: () => new Promise((resolve) => (answer = resolve)) });
      await within(sheet()).findByRole("option", { name: "case-007 — 标题 case-007" });
      const user = userEvent.setup();
      await user.click(mode("新建 case"));
      await user.type(within(sheet()).getByPlaceholderText("如：都市言情-001"), "标题");
      await user.click(within(sheet()).getByRole("button", { name: "确认收入" }));
      expect(within(sheet()).getByRole("button", { name: "提交中…" })).toBeDisabled();
      await act(async () => answer(reply()));
      expect(await screen.findByText(message)).toBeInTheDocument();
      expect(within(sheet()).getByPlaceholderText("如：都市言情-001")).toHaveValue("标题");
      expect(within(sheet()).getByRole("button", { name: "确认收入" })).toBeEnabled();
    });
  });

  it.each([
    ["a null trace id", null],
    ["no trace id", undefined],
    ["a trace id that is not a text", 42],
  ])("a task with %s shows a dash for its trace, without a link, in the table, the question and the sheet", async (_, traceId) => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    serveDataset({ [TASKS]: ok({ tasks: [task("a", 0.9, { trace_id: traceId })] }) });
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    await openTab("待标注");
    await screen.findByText("需人工");
    expect(cells("需人工")).toEqual([
      "—", "0.90", "需人工", "待确认", "2025-03-15 14:05:09", "收拒",
    ]);
    expect(within(row("需人工")).getAllByRole("button").map((button) => button.textContent)).toEqual(["收", "拒"]);
    await userEvent.click(screen.getByRole("button", { name: "拒" }));
    expect(confirm).toHaveBeenCalledWith("确认拒绝 —？该 trace 不会入数据集。");
    await userEvent.click(screen.getByRole("button", { name: "收" }));
    expect(sheet().querySelector(".accept-task-info")?.textContent).toBe("来源 Trace：—Judge：0.90");
  });

  describe("the five-second reload", () => {
    beforeEach(() => {
      vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    });
    afterEach(() => {
      vi.useRealTimers();
    });
    const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

    it("goes on while the accept sheet is open, stops when the tab is left, and starts over on return", async () => {
      let reply: unknown = ok({ tasks: [task("a", 0.9)] });
      await openReview({ [TASKS]: () => reply });
      expect(count(TASKS)).toBe(1);
      await userEvent.click(screen.getByRole("button", { name: "收" }));
      await wait(5000);
      expect(count(TASKS)).toBe(2);
      // Later reloads replace the table without the loading text.
      reply = NEVER();
      await wait(5000);
      expect(count(TASKS)).toBe(3);
      expect(screen.queryByText("加载待标注列表…")).toBeNull();

      await userEvent.keyboard("{Escape}");
      await openTab("Growing");
      await wait(15000);
      expect(count(TASKS)).toBe(3);
      await openTab("待标注");
      expect(screen.getByText("加载待标注列表…")).toHaveClass("page-loading");
      expect(count(TASKS)).toBe(4);
    });
  });
});

describe("sorting and filtering the tables, in the page", () => {
  const CASES = [
    entry("case-10", { title: "长篇", promoted_at: "2025-03-15T09:00:00+08:00", created_by: "bob" }),
    entry("case-2", { title: "短篇", promoted_at: null, created_by: "alice" }),
    entry("case-1", { title: "长篇", promoted_at: "2025-03-15T01:30:00Z", created_by: "Alice" }),
  ];
  const ids = () => [...document.querySelectorAll("tbody tr")].map((line) => line.querySelector("td")?.textContent);
  const head = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name}`) });
  const heads = () => [...document.querySelectorAll("th")].map((th) => [th.textContent, th.getAttribute("aria-sort")]);

  async function openGrowing() {
    serveDataset({ [GROWING]: ok({ cases: CASES, total: 3 }) });
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    await openTab("Growing");
    await screen.findByText("case-10");
  }

  it.each<[string, string[], string[]]>([
    ["as the server sent them until a head is clicked", [], ["case-10", "case-2", "case-1"]],
    ["ids by their numbers", ["Case ID"], ["case-1", "case-2", "case-10"]],
    ["a second click turns them round", ["Case ID", "Case ID"], ["case-10", "case-2", "case-1"]],
    ["a third turns them back", ["Case ID", "Case ID", "Case ID"], ["case-1", "case-2", "case-10"]],
    ["times by the moment, the missing one last", ["入库时间"], ["case-10", "case-1", "case-2"]],
    ["times falling, the missing one still last", ["入库时间", "入库时间"], ["case-1", "case-10", "case-2"]],
    ["equal titles keep the order they had", ["标题"], ["case-2", "case-10", "case-1"]],
    ["equal titles falling keep it too", ["标题", "标题"], ["case-10", "case-1", "case-2"]],
  ])("sorts %s", async (_, clicks, expected) => {
    await openGrowing();
    for (const name of clicks) await userEvent.click(head(name));
    expect(ids()).toEqual(expected);
    expect(count(GROWING)).toBe(1);
  });

  it("marks the sorted head alone, with its direction", async () => {
    await openGrowing();
    await userEvent.click(head("创建者"));
    await userEvent.click(head("创建者"));
    expect(heads()).toEqual([
      ["Case ID", null], ["标题", null], ["来源 Trace", null], ["参考终稿", null], ["入库时间", null],
      ["创建者 ▼", "descending"], ["操作", null],
    ]);
    expect(screen.queryByRole("button", { name: /^操作/ })).toBeNull();
  });

  it("filters by any cell's text, keeps the sort, and says so when nothing matches", async () => {
    await openGrowing();
    const filter = screen.getByRole("textbox", { name: "筛选表格" });
    await userEvent.click(head("Case ID"));
    await userEvent.type(filter, "ALICE");
    expect(ids()).toEqual(["case-1", "case-2"]);
    await userEvent.clear(filter);
    // The time as the cell shows it, not as the server wrote it.
    await userEvent.type(filter, "03-15 09");
    expect(ids()).toEqual(["case-10"]);
    await userEvent.clear(filter);
    await userEvent.type(filter, "史诗 ");
    expect(document.querySelector("table")).toBeNull();
    expect(screen.getByText("没有匹配“史诗”的条目")).toHaveClass("no-match");
    await userEvent.clear(filter);
    expect(ids()).toEqual(["case-1", "case-2", "case-10"]);
  });

  it("sorts the review queue by score, a task without one last", async () => {
    serveDataset({
      [TASKS]: ok({ tasks: [task("a", 0.4), task("b", null), task("c", 0.95), task("d", 0.6)], total: 4 }),
    });
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    await openTab("待标注");
    await screen.findByText("trace-a-01234567");
    const traces = () => [...document.querySelectorAll("tbody tr")].map((line) => line.querySelector("td")?.textContent?.slice(6, 7));
    await userEvent.click(head("Judge 分数"));
    expect(traces()).toEqual(["a", "d", "c", "b"]);
    await userEvent.click(head("Judge 分数"));
    expect(traces()).toEqual(["c", "d", "a", "b"]);
    await userEvent.type(screen.getByRole("textbox", { name: "筛选表格" }), "trace-d");
    expect(traces()).toEqual(["d"]);
  });
});

describe("the sheets' first focus", () => {
  it.each([
    // Until the growing cases arrive the sheet offers a new case, whose title is its first field.
    ["the accept sheet puts it on its first field", "待标注", "收", () => within(sheet()).getByRole("textbox", { name: "新 Case 标题" })],
    ["the case sheet, without a field, on the sheet itself", "Golden", "详情", () => sheet()],
  ])("%s, not on ✕", async (_, tab, button, focused) => {
    serveDataset({ "GET /api/dataset/cases/case-001?layer=golden": NEVER, [GROWING]: NEVER });
    renderConsole(["/dataset"]);
    await screen.findByText("标题 case-001");
    await openTab(tab);
    await userEvent.click(await screen.findByRole("button", { name: button }));
    await waitFor(() => expect(focused()).toHaveFocus());
  });
});
