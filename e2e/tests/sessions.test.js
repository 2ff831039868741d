// The evaluation and evolution pages against a development server that simulates at twice
// real time: an evaluation followed live to its report and its trace, an evolution from that
// evaluated trace followed to review, declined and then published, a running entry left for
// another, and an evaluation that fails because no model configuration is active.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { screenshot, waitFor } from "../lib/console.js";
import { step } from "../lib/step.js";
import { startSignedIn, stopSignedIn } from "../lib/suite.js";
import { openPage, settle, signedInConsole, textsOf, untilConfirm, untilRoute, untilText, untilToast } from "../lib/ui.js";

// Live work lasts about 20 simulated seconds: long enough to see it running, short enough to wait for;
// the demo history's running entries go on for minutes.
const SPEED = 2;

// The start box's options as [value, text].
const startOptions = (driver) =>
  driver.executeScript(
    "return [...document.querySelectorAll('.evolve-start option')].map((o) => [o.value, o.textContent])",
  );

async function choose(driver, traceId) {
  await driver.findElement(By.css(`.evolve-start option[value="${traceId}"]`)).click();
  await waitFor("the chosen trace", async () => (await driver.findElement(By.css(".evolve-select")).getAttribute("value")) === traceId);
}

const startButton = (driver) => driver.findElement(By.css(".evolve-start-form .config-button.primary"));

// The log's lines as [type, message, tool].
const logLines = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll('.log-line')].map((line) =>
       [".log-type", ".log-msg", ".log-tool"].map((css) => line.querySelector(css)?.textContent ?? null))`,
  );

const streaming = async (driver) => (await textsOf(driver, ".streaming-badge")).length > 0;

// The history's items as [badge, time, meta].
const historyItems = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll('.session-item')].map((item) =>
       [".session-status", ".session-time", ".session-item-meta"].map((css) => item.querySelector(css).textContent))`,
  );

const clickItem = async (driver, index) => (await driver.findElements(By.css(".session-item")))[index].click();

// A labelled value of the open detail's grid.
const detailValue = (driver, label) =>
  driver.executeScript(
    `const item = [...document.querySelectorAll('.session-detail .detail-item')]
       .find((i) => i.querySelector('.detail-label').textContent === arguments[0]);
     return item ? item.querySelector('.detail-value').textContent : null`,
    label,
  );

// Starts work on `traceId` from the start box and waits for its start toast; returns the short id.
async function startFrom(driver, traceId, toastPrefix) {
  await choose(driver, traceId);
  await startButton(driver).click();
  const pattern = new RegExp(`^${toastPrefix}([0-9a-f]{8})$`);
  const toast = await waitFor("the start toast", async () =>
    (await textsOf(driver, '[data-toast][data-type="success"]')).find((text) => pattern.test(text)),
  );
  return pattern.exec(toast)[1];
}

async function untilStreamEnds(driver) {
  await waitFor("the end of the live stream", async () => !(await streaming(driver)), 90000);
  return logLines(driver);
}

describe("the evaluation and evolution pages", () => {
  let server;
  let app;
  let api;
  let evaluatedTrace;

  before(async () => ({ server, api, app } = await startSignedIn({ speed: SPEED })));
  after(() => stopSignedIn({ app, server }));

  it("starts an evaluation, follows it live to its end, opens its report and goes to its trace", async () => {
    await step(app, "evaluation", async () => {
      const { driver } = app;
      await openPage(driver, "/evaluation");
      await untilText(driver, ".page-header h1", "评估");
      const { sessions } = await api("/api/eval-agent/sessions?limit=30");
      await untilText(driver, ".sidebar-title", `历史评估（${sessions.length}）`);
      const [first] = await historyItems(driver);
      assert.match(first[1], /^\d\d\/\d\d \d\d:\d\d$/);
      assert.equal(first[2], `${sessions[0].trace_id.slice(0, 12)}…`);

      // A failed run leaves the judge something to find, so the evolution below has work to do.
      const options = await waitFor("the traces to choose from", async () => {
        const shown = await startOptions(driver);
        return shown.length > 1 && shown;
      });
      assert.deepEqual(options[0], ["", "选择 trace…"]);
      const failed = options.find(([, text]) => text.endsWith("…（failed）"));
      assert.ok(failed, "a failed trace is offered");
      evaluatedTrace = failed[0];
      const id = await startFrom(driver, evaluatedTrace, "评估已启动：");

      await waitFor("live steps", async () => (await streaming(driver)) && (await logLines(driver)).length >= 3, 30000);
      await untilText(driver, ".streaming-badge", "实时流中…");
      await settle(driver);
      await screenshot(driver, "evaluation-log-running");

      const lines = await untilStreamEnds(driver);
      assert.equal(lines.at(-1)[0], "end");
      assert.ok(lines.some(([type, , tool]) => type === "step" && tool === "🔧 llm_judge"));
      assert.ok(!lines.some(([type]) => type === "heartbeat"));
      // The reload after the end lists the new evaluation first, finished.
      await waitFor("the finished evaluation in the list", async () => (await historyItems(driver))[0][0] === "完成");
      assert.deepEqual(await textsOf(driver, ".session-detail"), [], "starting selects nothing");

      await clickItem(driver, 0);
      await untilText(driver, ".session-detail h3", `评估报告 ${id}`);
      const stored = (await api("/api/eval-agent/sessions?limit=30")).sessions.find((e) => e.eval_id.startsWith(id));
      assert.equal(await detailValue(driver, "内容总分"), stored.scores.content_overall.toFixed(2));
      assert.deepEqual(await textsOf(driver, ".score-label"), Object.keys(stored.scores.content_scores));
      assert.deepEqual(await textsOf(driver, ".findings h4"), [`问题清单（${stored.findings.length}）`]);
      assert.deepEqual(await textsOf(driver, ".other-scores h4"), ["其他维度"]);
      assert.deepEqual(await textsOf(driver, ".log-line .log-type"), [], "selecting clears the log");
      await driver.findElement(By.css(".report-details summary")).click();
      await untilText(driver, ".report-pre", stored.report_md.trim());
      await settle(driver);
      await screenshot(driver, "evaluation-report");

      await driver.findElement(By.xpath("//button[normalize-space()='查看被评估 trace →']")).click();
      await untilRoute(driver, `/traces/${evaluatedTrace}`);
      await untilText(driver, ".trace-title", `Trace ${evaluatedTrace.slice(0, 12)}…`);
    });
  });

  it("leaves a running evaluation's stream when another entry is selected", async () => {
    await step(app, "evaluation-select", async () => {
      const { driver } = app;
      await openPage(driver, "/evaluation");
      const items = await waitFor("the history", async () => {
        const shown = await historyItems(driver);
        return shown.length > 1 && shown;
      });
      const running = items.findIndex(([badge]) => badge === "运行中");
      assert.ok(running >= 0, "the demo history has a running evaluation");
      await clickItem(driver, running);
      await waitFor("the running evaluation's log", async () => (await streaming(driver)) && (await logLines(driver)).length > 0);
      assert.equal((await textsOf(driver, ".session-detail")).length, 0, "the report waits while the stream is followed");

      const done = items.findIndex(([badge]) => badge === "完成");
      await clickItem(driver, done);
      await waitFor("the stream to stop", async () => !(await streaming(driver)));
      assert.deepEqual(await logLines(driver), []);
      await untilText(driver, ".session-detail .detail-label", "内容总分");
    });
  });

  it("starts an evolution from the evaluated trace, follows it to review, declines the discard and publishes", async () => {
    await step(app, "evolution", async () => {
      const { driver } = app;
      assert.ok(evaluatedTrace, "the evaluation flow ran first");
      await openPage(driver, "/evolve");
      await untilText(driver, ".page-header h1", "进化");
      await waitFor("the evaluated trace among the choices", async () =>
        (await startOptions(driver)).some(([value, text]) => value === evaluatedTrace && text === `${evaluatedTrace.slice(0, 12)}…（failed）`),
      );
      const id = await startFrom(driver, evaluatedTrace, "进化已启动：");
      await waitFor("live steps", async () => (await streaming(driver)) && (await logLines(driver)).length >= 3, 30000);
      await settle(driver);
      await screenshot(driver, "evolve-log-running");

      const lines = await untilStreamEnds(driver);
      assert.equal(lines.at(-1)[0], "end");
      await waitFor("the session waiting for review", async () => (await historyItems(driver))[0][0] === "待审查");
      const [, , meta] = (await historyItems(driver))[0];
      assert.match(meta, /^基线 \d\.\d\d候选 \d\.\d\d$/);

      await clickItem(driver, 0);
      await untilText(driver, ".session-detail h3", `会话 ${id}`);
      const session = (await api("/api/evolve/sessions?limit=30")).sessions.find((s) => s.session_id.startsWith(id));
      assert.equal(await detailValue(driver, "状态"), "待审查");
      assert.equal(await detailValue(driver, "阶段"), "待审查");
      assert.equal(await detailValue(driver, "基线分"), session.baseline_score.toFixed(2));
      const delta = Math.round((session.candidate_score - session.baseline_score) * 100) / 100;
      const sign = delta > 0 ? `+${delta.toFixed(2)}` : delta < 0 ? delta.toFixed(2) : "±0.00";
      assert.equal(await detailValue(driver, "候选分"), `${session.candidate_score.toFixed(2)}${sign}`);
      assert.deepEqual(await textsOf(driver, ".session-detail .link-button"), ["查看基线 trace →", "查看候选 trace →", "对比基线与候选"]);
      await settle(driver);
      await screenshot(driver, "evolve-detail");
      await driver.findElement(By.css(".report-details summary")).click();
      await untilText(driver, ".report-pre", JSON.stringify(session.report, null, 2));
      await settle(driver);
      await screenshot(driver, "evolve-report");

      const buttons = () => textsOf(driver, ".review-actions button");
      assert.deepEqual(await buttons(), ["✓ 发布", "✗ 丢弃"]);
      await driver.findElement(By.xpath("//button[normalize-space()='✗ 丢弃']")).click();
      await (await untilConfirm(driver, "确认丢弃本次进化结果？将回退到上个生产版本。")).dismiss();
      assert.deepEqual(await buttons(), ["✓ 发布", "✗ 丢弃"]);
      const kept = (await api("/api/evolve/sessions?limit=30")).sessions.find((s) => s.session_id === session.session_id);
      assert.equal(kept.status, "pending_review", "the declined discard reached nothing");

      const [newest] = await api("/api/snapshots");
      await driver.findElement(By.xpath("//button[normalize-space()='✓ 发布']")).click();
      await untilToast(driver, "success", `已发布为 v${newest.version + 1}`);
      await waitFor("the published badge in the list and in the detail", async () =>
        (await historyItems(driver))[0][0] === "已发布" && (await detailValue(driver, "状态")) === "已发布",
      );
      assert.deepEqual(await buttons(), []);
      const [published] = await api("/api/snapshots");
      assert.deepEqual([published.version, published.status], [newest.version + 1, "production"]);
      await settle(driver);
      await screenshot(driver, "evolve-published");
    });
  });

  it("shows an evaluation that fails for want of an active model configuration, without a toast", async () => {
    await step(app, "evaluation-failed", async () => {
      const { driver } = app;
      for (const config of await api("/api/config/llm/list"))
        if (config.is_active) await api(`/api/config/llm/${config.id}`, { method: "DELETE" });
      await openPage(driver, "/evaluation");
      await waitFor("the evaluated trace among the choices", async () =>
        (await startOptions(driver)).some(([value]) => value === evaluatedTrace),
      );
      await startFrom(driver, evaluatedTrace, "评估已启动：");
      const lines = await untilStreamEnds(driver);
      const [type, message, tool] = lines.at(-1);
      assert.equal(type, "error");
      assert.match(message, /^没有激活的模型配置/);
      assert.equal(tool, "🔧 llm_judge");
      const colour = await driver.executeScript("return getComputedStyle([...document.querySelectorAll('.log-type')].at(-1)).color");
      assert.equal(colour, "rgb(232, 160, 128)", "the error line is coral");
      assert.deepEqual(await textsOf(driver, '[data-toast][data-type="error"]'), []);
      await waitFor("the failed evaluation in the list", async () => (await historyItems(driver))[0][0] === "失败");
      await settle(driver);
      await screenshot(driver, "evaluation-failed");
    });
  });
});
