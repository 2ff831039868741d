// The update check at the foot of the model configuration page, asked by the test variants of the
// console against a local HTTPS release endpoint that offers the newer variant's version.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { makeHome, screenshot, startConsole, waitFor } from "../lib/console.js";
import { startDevserver } from "../lib/devserver.js";
import { step } from "../lib/step.js";
import { openPage, settle, submitLogin, textsOf, untilLoginScreen, untilShell, untilText, untilToast } from "../lib/ui.js";
import { startUpdateServer, updateFixture } from "../lib/update_server.js";

async function openConfigAs(program, server) {
  const app = await startConsole(makeHome(JSON.stringify({ server_url: server.url })), { program });
  await untilLoginScreen(app.driver);
  await submitLogin(app.driver, server.account.username, server.account.password);
  await untilShell(app.driver);
  await openPage(app.driver, "/config");
  await untilText(app.driver, ".config-update-info div", "应用更新");
  return app;
}

const checkButton = (driver) => driver.findElement(By.css(".config-update-section button"));

async function check(driver) {
  await driver.executeScript("document.querySelector('.config-update-section').scrollIntoView({ block: 'end' })");
  await checkButton(driver).click();
  await waitFor("the check to end", async () => (await checkButton(driver).getText()) === "检查更新");
}

describe("the update check of the configuration page", () => {
  const fixture = updateFixture();
  let updates, server, app;

  before(async () => {
    updates = await startUpdateServer(fixture, { version: fixture.new.version, release: fixture.new.binary });
    server = await startDevserver();
  });
  after(async () => {
    app?.kill();
    await updates?.close();
    await server?.stop();
  });

  it("offers the newer version to an older console and points to the banner", async () => {
    app = await openConfigAs(fixture.old.binary, server);
    await step(app, "update-offered", async () => {
      const { driver } = app;
      await check(driver);
      await untilToast(driver, "success", `发现新版本 v${fixture.new.version}，请看顶部提示更新`);
      await untilText(driver, ".update-banner-text", `✨ 发现新版本 v${fixture.new.version}（当前 v${fixture.old.version}）`);
      assert.ok(!updates.requests.includes("/files/vantor"), "checking downloads nothing");
      await settle(driver);
      await screenshot(driver, "config-update-offered");
    });
    await app.stop();
  });

  it("tells the newest console it is up to date, and says why a check failed", async () => {
    app = await openConfigAs(fixture.new.binary, server);
    await step(app, "update-current", async () => {
      const { driver } = app;
      await check(driver);
      await untilToast(driver, "success", `已是最新版本（v${fixture.new.version}）`);
      assert.deepEqual(await textsOf(driver, ".update-banner"), []);
      await settle(driver);
      await screenshot(driver, "config-update-current");

      await updates.close();
      await check(driver);
      const reason = await waitFor("the failure toast", async () =>
        (await textsOf(driver, '[data-toast][data-type="error"]')).find((text) => text.startsWith("检查更新失败: ")),
      );
      assert.ok(reason.length > "检查更新失败: ".length, reason);
    });
  });
});
