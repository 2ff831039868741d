// The shell of an older console offers the newer release in its banner; an operator who declines
// the confirmation keeps working on the old version and nothing is downloaded.
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { invoke, makeHome, screenshot, startConsole, waitFor } from "../lib/console.js";
import { startDevserver } from "../lib/devserver.js";
import { step } from "../lib/step.js";
import { settle, submitLogin, textsOf, untilLoginScreen, untilShell, untilText } from "../lib/ui.js";
import { startUpdateServer, updateFixture } from "../lib/update_server.js";

const downloads = (updates) => updates.requests.filter((url) => url === updates.releasePath).length;

describe("the update banner", () => {
  const fixture = updateFixture();
  // Should the decline be ignored, the install replaces this copy, not the build's file.
  const folder = mkdtempSync(path.join(os.tmpdir(), "vantor-banner-"));
  const program = path.join(folder, "vantor");
  let updates, server, app;

  before(async () => {
    copyFileSync(fixture.old.binary, program);
    updates = await startUpdateServer(fixture, { version: fixture.new.version, release: fixture.new.binary });
    server = await startDevserver();
    app = await startConsole(makeHome(JSON.stringify({ server_url: server.url })), { program });
  });
  after(async () => {
    app?.kill();
    await updates?.close();
    await server?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  it("offers the newer version in the shell after login", async () => {
    await step(app, "banner", async () => {
      const { driver } = app;
      await untilLoginScreen(driver);
      await submitLogin(driver, server.account.username, server.account.password);
      await untilShell(driver);
      await untilText(
        driver,
        ".update-banner-text",
        `✨ 发现新版本 v${fixture.new.version}（当前 v${fixture.old.version}）`,
      );
      assert.deepEqual(await textsOf(driver, ".update-banner-btn"), ["立即更新"]);
      await driver.findElement(By.css(".update-banner-toggle")).click();
      await untilText(driver, ".update-banner-changelog li", "e2e release");
      await settle(driver);
      await screenshot(driver, "update-banner");
    });
  });

  it("does nothing when the operator declines the confirmation", async () => {
    await step(app, "banner-declined", async () => {
      const { driver } = app;
      await driver.findElement(By.css(".update-banner-btn")).click();
      const confirm = await waitFor("the confirmation dialog", () => driver.switchTo().alert());
      assert.equal(await confirm.getText(), "确认现在下载并安装更新？安装完成后应用将自动重启。");
      await confirm.dismiss();
      // A check made after the decline has reached the update server by the time it answers; an
      // install the click had started would have asked for the release before it.
      const manifests = updates.requests.length;
      const check = await invoke(driver, "check_update");
      assert.equal(check.ok, true, check.error);
      assert.equal(check.value.status, "update_available");
      assert.ok(updates.requests.length > manifests);
      await settle(driver);
      assert.equal(downloads(updates), 0, `requests: ${updates.requests}`);
      assert.deepEqual(await textsOf(driver, ".update-banner-btn"), ["立即更新"]);
      assert.equal(await driver.findElement(By.css(".update-banner-btn")).isEnabled(), true);
      await screenshot(driver, "update-banner-declined");
    });
  });
});
