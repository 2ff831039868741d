// A page that fails while rendering, or whose script cannot load, in the real window: the shell
// stays and shows a card with the error in place of the page, and "重试" mounts the page afresh.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { makeHome, screenshot, startConsole } from "../lib/console.js";
import { startScriptedConsole } from "../lib/scripted_console.js";
import { step } from "../lib/step.js";
import { settle, textsOf, untilShell, untilText } from "../lib/ui.js";

const API = "/vantor-api/api";
// The run total, drawn as it comes, sent as an object: no loader check makes that drawable.
const UNDRAWABLE = { total: { runs: 3 } };

describe("a page that fails while rendering", () => {
  let server;
  let app;

  before(async () => {
    server = await startScriptedConsole({
      [`GET ${API}/stats/overview`]: UNDRAWABLE,
      [`GET ${API}/stats/skills?top=15`]: [],
      [`GET ${API}/stats/failures?top=8`]: [],
      [`GET ${API}/active-runs`]: [],
    });
    app = await startConsole(makeHome(JSON.stringify({ server_url: server.url })));
    await untilShell(app.driver);
  });
  after(async () => {
    app?.kill();
    await server?.close();
  });

  it("shows the card with the error inside the shell", async () => {
    await step(app, "page-error", async () => {
      const { driver } = app;
      await untilText(driver, ".page-error-title", "页面出错");
      const [text] = await textsOf(driver, ".page-error-text");
      // The production build names React's errors by number: #31 is an object given as a child.
      assert.match(text, /React error #31/);
      assert.equal((await textsOf(driver, ".shell-nav-item")).length, 7, "the navigation stays");
      assert.deepEqual(await textsOf(driver, ".shell-user-name"), ["operator"]);
      await settle(driver);
      await screenshot(driver, "page-error");
    });
  });

  it("\"重试\" loads the page again", async () => {
    await step(app, "page-error-retry", async () => {
      const { driver } = app;
      server.answers[`GET ${API}/stats/overview`] = { total: 3, success: 3 };
      await driver.findElement(By.xpath("//div[contains(@class,'page-error')]//button[normalize-space()='重试']")).click();
      await untilText(driver, ".page-header h1", "监测大盘");
      assert.equal((await textsOf(driver, ".stat-value"))[0], "3");
      assert.deepEqual(await textsOf(driver, ".page-error"), []);
    });
  });
});

describe("a page whose script cannot load", () => {
  let server;
  let app;

  before(async () => {
    server = await startScriptedConsole({
      [`GET ${API}/stats/overview`]: { total: 3, success: 3 },
      [`GET ${API}/stats/skills?top=15`]: [],
      [`GET ${API}/stats/failures?top=8`]: [],
      [`GET ${API}/active-runs`]: [],
    });
    // The console started for automation answers the test bench's script as missing.
    process.env.VANTOR_AUTOMATION_REFUSE_ASSETS = "/assets/TestsPage-";
    try {
      app = await startConsole(makeHome(JSON.stringify({ server_url: server.url })));
    } finally {
      delete process.env.VANTOR_AUTOMATION_REFUSE_ASSETS;
    }
    await untilShell(app.driver);
  });
  after(async () => {
    app?.kill();
    await server?.close();
  });

  it("shows the card in the shell, again after \"重试\", and the other pages still open", async () => {
    await step(app, "script-missing", async () => {
      const { driver } = app;
      await untilText(driver, ".page-header h1", "监测大盘");
      await driver.findElement(By.css('a.shell-nav-item[href="#/tests"]')).click();
      await untilText(driver, ".page-error-title", "页面出错");
      assert.equal((await textsOf(driver, ".shell-nav-item")).length, 7, "the navigation stays");
      assert.deepEqual(await textsOf(driver, ".page-header h1"), []);
      await settle(driver);
      await screenshot(driver, "page-script-missing");

      await driver.findElement(By.xpath("//div[contains(@class,'page-error')]//button[normalize-space()='重试']")).click();
      await untilText(driver, ".page-error-title", "页面出错");

      await driver.findElement(By.css('a.shell-nav-item[href="#/evolve"]')).click();
      await untilText(driver, ".page-header h1", "进化");
      assert.deepEqual(await textsOf(driver, ".page-error"), []);
    });
  });
});
