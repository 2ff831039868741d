// The dataset page against the development server's demo data: the golden layer with its revision
// bar and a case sheet, promoting a growing case, accepting and rejecting queued tasks, the tabs
// walked by keyboard; and the empty states of a server without demo data and without traffic.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { screenshot, waitFor } from "../lib/console.js";
import { step } from "../lib/step.js";
import { startSignedIn, stopSignedIn } from "../lib/suite.js";
import { openPage, settle, textsOf, untilConfirm, untilText, untilToast } from "../lib/ui.js";

const QUEUE = "/api/promote/tasks?status=needs_confirm&page=1&page_size=50";

const selectedTab = async (driver) => (await textsOf(driver, '[role="tab"][aria-selected="true"]'))[0];

async function showTab(driver, label) {
  await driver.findElement(By.xpath(`//*[@role='tab'][normalize-space()='${label}']`)).click();
  await waitFor(`the tab ${label}`, async () => (await selectedTab(driver)) === label);
}

// The cells of the shown table's rows, as shown.
const tableRows = (driver) =>
  driver.executeScript(
    "return [...document.querySelectorAll('.tab-pane .data-table tbody tr')].map((tr) => [...tr.cells].map((td) => td.textContent.trim()))",
  );

const rowsWith = async (driver, text) => (await tableRows(driver)).filter((cells) => cells.includes(text));

const rowButton = (driver, text, label) =>
  driver.findElement(
    By.xpath(`//div[contains(@class,'tab-pane')]//tr[td[normalize-space()='${text}']]//button[normalize-space()='${label}']`),
  );

const sheetTexts = (driver, css) => textsOf(driver, `[role="dialog"] ${css}`);

async function untilSheet(driver, title) {
  await untilText(driver, '[role="dialog"] h2', title);
  // The sheet slides in over 300 ms; a screenshot before that shows it half way.
  await new Promise((resolve) => setTimeout(resolve, 400));
}

const untilNoSheet = (driver) =>
  waitFor("the sheet to close", async () => (await textsOf(driver, '[role="dialog"]')).length === 0);

describe("the dataset page", () => {
  let server;
  let app;
  let api;

  before(async () => ({ server, api, app } = await startSignedIn()));
  after(() => stopSignedIn({ app, server }));

  it("shows the golden layer with its revision bar and a case in the sheet, which Escape closes", async () => {
    await step(app, "golden", async () => {
      const { driver } = app;
      await openPage(driver, "/dataset");
      await untilText(driver, ".page-header h1", "数据集");
      assert.deepEqual(await textsOf(driver, '[role="tab"]'), ["Golden", "Growing", "待标注"]);
      assert.equal(await selectedTab(driver), "Golden");

      const revision = await api("/api/dataset/golden-revision");
      await untilText(driver, ".rev-value.mono", revision.revision.slice(0, 12));
      assert.deepEqual(await textsOf(driver, ".rev-badge"), ["已锁定", "完好"]);
      const { cases } = await api("/api/dataset/cases?layer=golden");
      assert.equal((await textsOf(driver, ".rev-value"))[1], String(cases.length));
      const rows = await tableRows(driver);
      assert.deepEqual(rows.map((cells) => cells[0]), cases.map((c) => c.case_id));
      const [first] = cases;
      assert.deepEqual(rows[0], [
        first.case_id,
        first.title,
        first.demand_revision.slice(0, 12),
        first.source_trace_id.slice(0, 16),
        "✓",
        first.promoted_at.replace("T", " ").slice(0, 19),
        "详情",
      ]);
      await settle(driver);
      await screenshot(driver, "golden");

      await rowButton(driver, first.case_id, "详情").click();
      await untilSheet(driver, first.title);
      await untilText(driver, '[role="dialog"] .case-section-title', "demand.md");
      const meta = await sheetTexts(driver, ".meta-key");
      assert.deepEqual(meta, ["Case ID", "层级", "Revision", "来源 Trace", "升级时间", "创建者", "状态"]);
      assert.deepEqual(await sheetTexts(driver, ".case-section-title"), ["demand.md", "reference.md（编辑终稿）"]);
      assert.deepEqual(await sheetTexts(driver, ".config-button"), [], "no promotion from the golden layer");
      await screenshot(driver, "golden-case-sheet");

      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await untilNoSheet(driver);
    });
  });

  it("walks the tabs with the arrow keys, round from the last to the first and back", async () => {
    await step(app, "tab-keys", async () => {
      const { driver } = app;
      await showTab(driver, "Golden");
      for (const [key, tab] of [
        [Key.ARROW_RIGHT, "Growing"],
        [Key.ARROW_RIGHT, "待标注"],
        [Key.ARROW_RIGHT, "Golden"],
        [Key.ARROW_LEFT, "待标注"],
      ]) {
        await driver.actions().sendKeys(key).perform();
        await waitFor(`${tab} to be active`, async () => (await selectedTab(driver)) === tab);
        const focused = await driver.executeScript("return document.activeElement.textContent");
        assert.equal(focused, tab);
      }
      await untilText(driver, ".data-table th", "Judge 分数");
    });
  });

  it("promotes a growing case to golden once confirmed, and the revision bar follows", async () => {
    await step(app, "promote", async () => {
      const { driver } = app;
      const before = await api("/api/dataset/golden-revision");
      const { cases } = await api("/api/dataset/cases?layer=growing");
      const target = cases[0];
      await showTab(driver, "Growing");
      await waitFor("the growing cases", async () => (await rowsWith(driver, target.case_id)).length === 1);
      await settle(driver);
      await screenshot(driver, "growing");

      await rowButton(driver, target.case_id, "详情").click();
      await untilSheet(driver, target.title);
      await untilText(driver, '[role="dialog"] .config-button', "↑ 升级到 Golden");
      await screenshot(driver, "growing-case-sheet");
      await driver.findElement(By.css('[role="dialog"] .sheet-close-x')).click();
      await untilNoSheet(driver);

      const question = `确认将 ${target.case_id} 升级到 golden？此操作会重算 golden revision。`;
      await rowButton(driver, target.case_id, "↑ Golden").click();
      await (await untilConfirm(driver, question)).dismiss();
      await rowButton(driver, target.case_id, "↑ Golden").click();
      await (await untilConfirm(driver, question)).accept();
      const after = await waitFor("the promotion", async () => {
        const now = await api("/api/dataset/golden-revision");
        return now.case_count === before.case_count + 1 && now;
      });
      await untilToast(driver, "success", `已升级到 golden（revision ${after.revision.slice(0, 12)}）`);
      await waitFor("the promoted case to leave the growing list", async () => (await rowsWith(driver, target.case_id)).length === 0);

      await showTab(driver, "Golden");
      await untilText(driver, ".rev-value.mono", after.revision.slice(0, 12));
      assert.notEqual(after.revision.slice(0, 12), before.revision.slice(0, 12));
      assert.equal((await textsOf(driver, ".rev-value"))[1], String(before.case_count + 1));
      await waitFor("the promoted case in the golden list", async () => (await rowsWith(driver, target.case_id)).length === 1);
    });
  });

  it("accepts a queued task as a new growing case and rejects another", async () => {
    await step(app, "review", async () => {
      const { driver } = app;
      const { tasks } = await api(QUEUE);
      const [accepted, rejected] = tasks;
      const acceptedTrace = accepted.trace_id.slice(0, 16);
      const rejectedTrace = rejected.trace_id.slice(0, 16);
      await showTab(driver, "待标注");
      await waitFor("the queue", async () => (await rowsWith(driver, acceptedTrace)).length === 1);
      await settle(driver);
      await screenshot(driver, "review");

      await rowButton(driver, acceptedTrace, "收").click();
      await untilSheet(driver, "收入 Growing");
      // The growing cases arrive after the sheet opened; untouched, the form moves to the first one.
      await waitFor("the existing-case choice", () =>
        driver.findElement(By.css('[role="dialog"] input[value="existing"]')).isSelected(),
      );
      await screenshot(driver, "accept-sheet");
      await driver.findElement(By.xpath("//*[@role='dialog']//label[normalize-space()='新建 case']")).click();
      await driver.findElement(By.css('[role="dialog"] input[placeholder="如：都市言情-001"]')).sendKeys("  e2e 收入-001 ");
      await driver.findElement(By.css('[role="dialog"] textarea[placeholder="标注者规范化后的创作需求…"]')).sendKeys("# 需求", Key.ENTER, Key.ENTER, "- 体裁：e2e");
      await settle(driver);
      await screenshot(driver, "accept-sheet-new-case");
      await driver.findElement(By.xpath("//*[@role='dialog']//button[normalize-space()='确认收入']")).click();
      const caseId = await waitFor("the accept toast", async () => {
        const texts = await textsOf(driver, '[data-toast][data-type="success"]');
        const match = texts.map((t) => /^已收入 growing（case (case-\d+)）$/.exec(t)).find(Boolean);
        return match?.[1];
      });
      await untilNoSheet(driver);
      await waitFor("the accepted task to leave the queue", async () => (await rowsWith(driver, acceptedTrace)).length === 0);
      const stored = await api(`/api/dataset/cases/${caseId}?layer=growing`);
      assert.deepEqual(
        { title: stored.title, demand: stored.demand_md, trace: stored.source_trace_id },
        { title: "e2e 收入-001", demand: "# 需求\n\n- 体裁：e2e", trace: accepted.trace_id },
      );

      const question = `确认拒绝 ${rejectedTrace}？该 trace 不会入数据集。`;
      await rowButton(driver, rejectedTrace, "拒").click();
      await (await untilConfirm(driver, question)).accept();
      await untilToast(driver, "success", "已拒绝");
      await waitFor("the rejected task to leave the queue", async () => (await rowsWith(driver, rejectedTrace)).length === 0);
      assert.ok(!(await api(QUEUE)).tasks.some((t) => t.task_id === rejected.task_id));

      await showTab(driver, "Growing");
      await waitFor("the new case in the growing list", async () => (await rowsWith(driver, caseId)).length === 1);
      const [row] = await rowsWith(driver, caseId);
      assert.deepEqual(row.slice(1, 3), ["e2e 收入-001", acceptedTrace]);
    });
  });
});

describe("the empty states of a server without demo data and traffic", () => {
  let server;
  let app;

  before(async () => ({ server, app } = await startSignedIn({ speed: 50, options: ["--no-seed", "--no-traffic"] })));
  after(() => stopSignedIn({ app, server }));

  it("holds the empty lists on the dataset page and the dashboard", async () => {
    await step(app, "empty", async () => {
      const { driver } = app;
      // Long enough at this speed for several production ticks and promotion scans, had they run.
      await new Promise((resolve) => setTimeout(resolve, 2000));
      await untilText(driver, ".monitor-empty", "当前无活跃运行");
      await openPage(driver, "/dataset");
      await untilText(driver, ".monitor-empty", "暂无 golden 基准 case");
      assert.deepEqual(await textsOf(driver, ".rev-badge"), ["未锁定", "完好"]);
      await showTab(driver, "Growing");
      await untilText(driver, ".monitor-empty", "暂无 growing 探索 case（待标注 accept 后入库）");
      await showTab(driver, "待标注");
      await untilText(driver, ".monitor-empty", "暂无待标注任务（后台调度器 5 分钟扫描一次自动发现）");
      await settle(driver);
      await screenshot(driver, "review-empty");
    });
  });
});
