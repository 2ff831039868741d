// The operator's working pages against a development server that simulates at twice real time:
// the dashboard and its refresh, a test run from start to its trace followed live, stopping and
// deleting tests, and a session that ends on the server while a page is polling.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { screenshot, waitFor } from "../lib/console.js";
import { step } from "../lib/step.js";
import { startSignedIn, stopSignedIn } from "../lib/suite.js";
import { openPage, settle, signedInConsole, textsOf, untilConfirm, untilLoginScreen, untilRoute, untilText, untilToast } from "../lib/ui.js";

// Cases of the server's demo data that none of its seeded tests uses, so their rows are ours.
const RUN_CASE = "case-005";
const STOP_CASE = "case-006";

// Fast enough that a test run ends within seconds, slow enough that the test bench's 5-second
// poll still sees it running and its trace can be opened while the run goes on.
const SPEED = 2;

// The cells of the test bench's rows, as shown.
const testRows = (driver) =>
  driver.executeScript(
    "return [...document.querySelectorAll('.data-table tbody tr')].map((tr) => [...tr.cells].map((td) => td.textContent.trim()))",
  );

const rowOf = async (driver, caseId) => (await testRows(driver)).filter((cells) => cells[0] === caseId);

async function untilStatus(driver, caseId, labels) {
  return waitFor(`${caseId} to show ${labels.join(" or ")}`, async () => {
    const rows = await rowOf(driver, caseId);
    return rows.length === 1 && labels.includes(rows[0][2]) && rows[0][2];
  });
}

const rowAction = (driver, caseId, label) =>
  driver.findElement(
    By.xpath(`//table[contains(@class,'data-table')]//tr[td[1][normalize-space()='${caseId}']]//button[normalize-space()='${label}']`),
  );

// The number in the event section's heading "事件流（N）".
async function eventCount(driver) {
  const headings = await textsOf(driver, ".trace-section .section-title");
  const match = headings.map((text) => /^事件流（(\d+)）$/.exec(text)).find(Boolean);
  return match ? Number(match[1]) : 0;
}

// Writes down how every stream the host relays ends, so that a live view that stops early says why.
const recordStreamEnds = (driver) =>
  driver.executeScript(
    `window.e2eStreamEnds = [];
     return window.vantorHost.listen("sse_end", (end) => window.e2eStreamEnds.push(end)).then(() => true);`,
  );
const streamEnds = (driver) => driver.executeScript("return window.e2eStreamEnds");

describe("the dashboard, the test bench and the trace viewer", () => {
  let server;
  let app;
  let api;

  before(async () => ({ server, api, app } = await startSignedIn({ speed: SPEED })));
  after(() => stopSignedIn({ app, server }));

  it("shows the demo data on the dashboard and reloads it while it stays open", async () => {
    await step(app, "dashboard", async () => {
      const { driver } = app;
      await untilText(driver, ".page-header h1", "监测大盘");
      await waitFor("the demo runs in the cards", async () => Number((await textsOf(driver, ".stat-value"))[0]) > 0);
      assert.deepEqual(await textsOf(driver, ".stat-label"), ["总运行数", "成功率", "总 Token", "P50 延迟"]);
      const [, rate, tokens, p50] = await textsOf(driver, ".stat-value");
      assert.match(rate, /^\d{1,3}\.\d%$/);
      assert.match(tokens, /^\d+(\.\d)?[KM]$/);
      assert.match(p50, /^\d+(\.\d)?s$|^\d+ms$/);

      // Finished runs may reorder the agents between two reads; the set of agents stays.
      const skills = await api("/api/stats/skills?top=15");
      const agents = await textsOf(driver, ".data-table tbody tr td:first-child");
      assert.deepEqual(agents.toSorted(), skills.map((s) => s.agent_name).toSorted());
      assert.ok((await textsOf(driver, ".failure-item")).length > 0, "the seeded failures are listed");
      const [runsTitle, ...titles] = await textsOf(driver, ".monitor-section .section-title");
      assert.match(runsTitle, /^活跃运行（\d+）$/);
      assert.deepEqual(titles, ["Agent 调用统计", "常见失败模式"]);

      // The server's production runs advance on their own, so a later poll shows other figures
      // for the active runs: the page has reloaded without anyone touching it.
      const first = await waitFor("an active run", async () => {
        const runs = await textsOf(driver, ".run-item");
        return runs.length > 0 && runs.join("\n");
      });
      await waitFor("a reload with other active-run figures", async () => (await textsOf(driver, ".run-item")).join("\n") !== first, 30000);
      await settle(driver);
      await screenshot(driver, "dashboard");
    });
  });

  it("starts a test that waits, runs and ends, and follows its trace live to the end", async () => {
    await step(app, "test-run", async () => {
      const { driver } = app;
      await openPage(driver, "/tests");
      await untilText(driver, ".page-header h1", "单次测试");
      const field = await driver.findElement(By.css('input[placeholder="case-001"]'));
      await field.sendKeys(RUN_CASE);
      await driver.findElement(By.css("button.config-button.primary")).click();
      await waitFor("the start toast", async () =>
        (await textsOf(driver, '[data-toast][data-type="success"]')).some((t) => /^测试已启动：[0-9a-f-]{8}$/.test(t)),
      );
      assert.equal(await field.getAttribute("value"), "");
      // The list is reloaded at once after the start, while the server still holds the test back.
      assert.equal(await untilStatus(driver, RUN_CASE, ["待执行"]), "待执行");
      const [created] = await rowOf(driver, RUN_CASE);
      assert.deepEqual(created.slice(1, 2), ["working"]);
      assert.match(created[3], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
      await untilStatus(driver, RUN_CASE, ["运行中"]);
      await settle(driver);
      await screenshot(driver, "test-bench");

      await recordStreamEnds(driver);
      await rowAction(driver, RUN_CASE, "查看").click();
      await waitFor("the trace route", async () => /^\/traces\/[0-9a-f-]{36}$/.test(await driver.executeScript("return location.hash.slice(1)")));
      await untilText(driver, ".streaming-badge", "实时");
      const firstCount = await waitFor("the loaded events", () => eventCount(driver));
      await waitFor("live events", async () => (await eventCount(driver)) > firstCount, 30000);
      const trace = (await driver.executeScript("return location.hash")).split("/").pop();
      assert.deepEqual(await textsOf(driver, ".trace-title"), [`Trace ${trace.slice(0, 12)}…`]);
      await settle(driver);
      await screenshot(driver, "trace-live");

      await waitFor("the end of the run", async () => (await textsOf(driver, ".streaming-badge")).length === 0, 90000);
      const [end] = await waitFor("the end of the trace stream", async () => (await streamEnds(driver)).length > 0 && streamEnds(driver));
      assert.equal(end.ok, true, `the trace stream failed before the run ended: ${end.error}`);
      // The trace is read again at the end: the summary shows how the run ended.
      const status = await waitFor("the final status", async () => {
        const [shown] = await textsOf(driver, ".trace-summary .session-status");
        return ["done", "failed"].includes(shown) && shown;
      });
      const stored = await api(`/api/traces/${trace}`);
      assert.equal(stored.run.status, status);
      assert.equal(await eventCount(driver), stored.events.length, "every event shown once");
      const lines = await textsOf(driver, ".event-line .event-type");
      assert.equal(lines.at(-1), "run_end");
      await settle(driver);
      await screenshot(driver, "trace-done");

      await openPage(driver, "/tests");
      await untilStatus(driver, RUN_CASE, [status === "done" ? "完成" : "失败"]);
    });
  });

  it("stops a test, keeps a test whose deletion is declined and deletes one that is confirmed", async () => {
    await step(app, "stop-delete", async () => {
      const { driver } = app;
      await driver.findElement(By.css('input[placeholder="case-001"]')).sendKeys(STOP_CASE);
      await driver.findElement(By.css("button.config-button.primary")).click();
      await untilStatus(driver, STOP_CASE, ["待执行", "运行中"]);
      await rowAction(driver, STOP_CASE, "停止").click();
      await untilToast(driver, "success", "已停止");
      await untilStatus(driver, STOP_CASE, ["已取消"]);

      await rowAction(driver, RUN_CASE, "删除").click();
      await (await untilConfirm(driver, "确认删除此测试记录？")).dismiss();
      await rowAction(driver, STOP_CASE, "删除").click();
      await (await untilConfirm(driver, "确认删除此测试记录？")).accept();
      await untilToast(driver, "success", "已删除");
      await waitFor("the deleted row to go", async () => (await rowOf(driver, STOP_CASE)).length === 0);
      assert.equal((await rowOf(driver, RUN_CASE)).length, 1);
      assert.equal((await textsOf(driver, '[data-toast][data-type="success"]')).filter((t) => t === "已删除").length, 1);

      const { tests } = await api(`/api/tests?${new URLSearchParams({ status: "全部", page: "1", page_size: "50" })}`);
      const cases = tests.map((t) => t.case_id);
      assert.ok(cases.includes(RUN_CASE), "the declined deletion left the test on the server");
      assert.ok(!cases.includes(STOP_CASE), "the confirmed deletion reached the server");
    });
  });

  it("returns to the login screen when a poll finds the session ended on the server", async () => {
    await step(app, "poll-401", async () => {
      const { driver } = app;
      await untilRoute(driver, "/tests");
      // The new server at the same address knows none of the old one's sessions.
      await server.replace();
      await untilLoginScreen(driver);
    });
  });
});
