// Told when long work ends, in the real window with a real notification service: an evaluation
// that ends while the console's window is behind reaches the service with what ended and how, and
// a click on it brings the console forward on that evaluation; with notifications turned off on
// the configuration page, nothing reaches the service.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { screenshot, waitFor } from "../lib/console.js";
import { apiClient, startDevserver } from "../lib/devserver.js";
import { startNotificationService } from "../lib/notifications.js";
import { step } from "../lib/step.js";
import { openPage, route, settle, signedInConsole, textsOf, untilText } from "../lib/ui.js";

// An evaluation lasts about ten simulated seconds at this speed.
const SPEED = 4;

const inFront = (driver) => driver.executeScript("return document.hasFocus()");

// The operator turns to another program: the X server's keyboard goes to its root window (there
// is no window manager under Xvfb), so the console's window is no longer the active one.
async function putBehind(driver) {
  const root = execFileSync("xdotool", ["search", "--maxdepth", "0", "--name", ""], { encoding: "utf8" }).trim();
  execFileSync("xdotool", ["windowfocus", root]);
  await waitFor("the window to be behind", async () => !(await inFront(driver)));
}

// Starts an evaluation of the first trace offered; resolves with the new evaluation's short id.
async function startEvaluation(driver) {
  const traceId = await waitFor("a finished trace to evaluate", () =>
    driver.executeScript(
      "return [...document.querySelectorAll('.evolve-start option')].find((o) => o.textContent.endsWith('（done）'))?.value",
    ),
  );
  await driver.findElement(By.css(`.evolve-start option[value="${traceId}"]`)).click();
  await waitFor("the chosen trace", async () => (await driver.findElement(By.css(".evolve-select")).getAttribute("value")) === traceId);
  await driver.findElement(By.css(".evolve-start-form .config-button.primary")).click();
  const pattern = /^评估已启动：([0-9a-f]{8})$/;
  const toast = await waitFor("the start toast", async () =>
    (await textsOf(driver, '[data-toast][data-type="success"]')).find((text) => pattern.test(text)),
  );
  await waitFor("the live stream", async () => (await textsOf(driver, ".streaming-badge")).length > 0);
  return { id: pattern.exec(toast)[1], traceId };
}

describe("notifications when long work ends", () => {
  let service;
  let server;
  let app;
  let api;

  before(async () => {
    service = await startNotificationService();
    server = await startDevserver({ speed: SPEED });
    api = await apiClient(server);
    app = await signedInConsole(server);
  });
  after(async () => {
    app?.kill();
    await server?.stop();
    service?.stop();
  });

  it("an evaluation that ends behind other windows is told; a click brings the console to it", async () => {
    await step(app, "notice-told", async () => {
      const { driver } = app;
      await openPage(driver, "/evaluation");
      const { id, traceId } = await startEvaluation(driver);
      await putBehind(driver);

      const [notice] = await waitFor("the notification", () => service.received().length > 0 && service.received(), 60000);
      const stored = (await api("/api/eval-agent/sessions?limit=30")).sessions.find((e) => e.eval_id.startsWith(id));
      assert.equal(stored.status, "done");
      assert.deepEqual(notice, {
        title: "评估完成",
        body: `评估 ${id} · trace ${traceId.slice(0, 12)}…\n内容总分 ${stored.scores.content_overall.toFixed(2)}`,
      });
      assert.equal(await inFront(driver), false, "the window stays behind until the operator clicks");
      assert.deepEqual(await textsOf(driver, ".session-detail"), [], "nothing is selected yet");

      await service.click();
      await waitFor("the window in front", () => inFront(driver));
      assert.equal(await route(driver), "/evaluation");
      await untilText(driver, ".session-detail h3", `评估报告 ${id}`);
      assert.deepEqual(await textsOf(driver, ".session-item.active .session-item-meta"), [`${traceId.slice(0, 12)}…`]);
      await settle(driver);
      await screenshot(driver, "notice-clicked");
      assert.equal(service.received().length, 1, "told once");
    });
  });

  it("tells nothing once notifications are turned off on the configuration page", async () => {
    await step(app, "notice-off", async () => {
      const { driver } = app;
      await openPage(driver, "/config");
      const toggle = await waitFor("the notification switch", async () => {
        const [box] = await driver.findElements(By.css('input[aria-label="系统通知"]'));
        return box && (await box.isEnabled()) && box;
      });
      assert.equal(await toggle.isSelected(), true);
      await toggle.click();
      await untilText(driver, ".config-switch", "已关闭");

      await openPage(driver, "/evaluation");
      const { id } = await startEvaluation(driver);
      await putBehind(driver);
      await waitFor("the evaluation to end", async () =>
        (await api("/api/eval-agent/sessions?limit=30")).sessions.find((e) => e.eval_id.startsWith(id)).status !== "running",
        60000,
      );
      await waitFor("the page to see the end", async () => (await textsOf(driver, ".streaming-badge")).length === 0);
      // The page asks the host after its reload; give that the time a notification took above.
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.equal(service.received().length, 1, "nothing more reached the service");
    });
  });
});
