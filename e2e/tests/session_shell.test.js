// An operator's session against a fresh development server: login, the shell and its navigation,
// a session that ends on the server, logout, links for the system's browser, and closing the window.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { invoke, makeHome, screenshot, settingsFile, startConsole, waitFor } from "../lib/console.js";
import { startDevserver } from "../lib/devserver.js";
import { step } from "../lib/step.js";
import {
  fieldValue,
  historyLength,
  route,
  settle,
  submitLogin,
  textsOf,
  untilLoginScreen,
  untilRoute,
  untilShell,
  untilText,
} from "../lib/ui.js";

// Every navigation entry, the heading of the page it opens and its label. The first entry is
// visited last: the shell opens on it, and a click on the current path adds no history entry.
const NAVIGATION = [
  ["/evaluation", "评估", "评估"],
  ["/evolve", "进化", "进化"],
  ["/harness", "Agent 要素", "Agent 要素"],
  ["/dataset", "数据集", "数据集"],
  ["/tests", "单次测试", "单次测试"],
  ["/config", "配置", "大模型 API 配置"],
  ["/", "监测", "监测大盘"],
];

// A default handler for web links that only writes down the address it was asked to open.
function installLinkRecorder(home) {
  const recorded = path.join(home, "opened-url.txt");
  const opener = path.join(home, "record-url.sh");
  writeFileSync(opener, `#!/bin/sh\nprintf '%s' "$1" > '${recorded}'\n`);
  chmodSync(opener, 0o755);
  mkdirSync(path.join(home, "applications"), { recursive: true });
  writeFileSync(
    path.join(home, "applications", "vantor-e2e-links.desktop"),
    `[Desktop Entry]\nType=Application\nName=link recorder\nExec=${opener} %u\nNoDisplay=true\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
  );
  writeFileSync(
    path.join(home, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=vantor-e2e-links.desktop\n" +
      "x-scheme-handler/https=vantor-e2e-links.desktop\n",
  );
  return () => existsSync(recorded) && readFileSync(recorded, "utf8");
}

// The account's id as the server knows it, asked by a client of our own.
async function userIdOf(server) {
  const answer = await fetch(`${server.url}/api/auth/login`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(server.account),
  });
  assert.equal(answer.status, 200);
  return (await answer.json()).user_id;
}

describe("an operator's session", () => {
  let server;
  let app;
  let home;
  let openedLink;

  before(async () => {
    server = await startDevserver();
    home = makeHome(JSON.stringify({ server_url: server.url }));
    openedLink = installLinkRecorder(home);
    app = await startConsole(home);
  });
  after(async () => {
    app?.kill();
    await server?.stop();
  });

  it("opens on the login screen when nobody is logged in", async () => {
    await step(app, "login-screen", async () => {
      await untilLoginScreen(app.driver);
      assert.deepEqual(await textsOf(app.driver, ".auth-title"), ["塔霖"]);
      await settle(app.driver);
      await screenshot(app.driver, "login-screen");
    });
  });

  it("refuses a wrong password with the server's text and stays", async () => {
    await step(app, "wrong-password", async () => {
      await submitLogin(app.driver, server.account.username, `${server.account.password}-wrong`);
      await untilText(app.driver, '[data-toast][data-type="error"]', "用户名或密码错误");
      assert.equal(await route(app.driver), "/login");
      assert.equal(await fieldValue(app.driver, "用户名"), server.account.username);
      assert.equal(await fieldValue(app.driver, "密码"), `${server.account.password}-wrong`);
      await settle(app.driver);
      await screenshot(app.driver, "login-wrong-password");
    });
  });

  it("logs in and shows the user's name and the start of the user id", async () => {
    await step(app, "login", async () => {
      await submitLogin(app.driver, ` ${server.account.username} `, server.account.password);
      await untilShell(app.driver);
      assert.equal(await route(app.driver), "/");
      assert.deepEqual(await textsOf(app.driver, ".shell-user-name"), [server.account.username]);
      const userId = await userIdOf(server);
      assert.deepEqual(await textsOf(app.driver, ".shell-user-id"), [userId.slice(0, 8)]);
      assert.deepEqual(await textsOf(app.driver, ".shell-brand"), ["🧬塔霖"]);
      await untilText(app.driver, ".page-header h1", "监测大盘");
      await settle(app.driver);
      await screenshot(app.driver, "shell");
    });
  });

  // Every page but the dashboard comes in a script of its own, loaded from the embedded files.
  it("opens every page by its address", async () => {
    for (const [target, , heading] of NAVIGATION) {
      await step(app, `address-${target}`, async () => {
        await app.driver.executeScript("location.hash = arguments[0]", `#${target}`);
        await untilText(app.driver, ".page-header h1", heading);
        assert.deepEqual(await textsOf(app.driver, ".page-error-title"), []);
      });
    }
  });

  it("opens every page from the navigation, one history entry each", async () => {
    for (const [target, label, heading] of NAVIGATION) {
      await step(app, `navigate-${label}`, async () => {
        const entries = await historyLength(app.driver);
        await app.driver.findElement(By.css(`a.shell-nav-item[href="#${target}"]`)).click();
        await untilRoute(app.driver, target);
        await untilText(app.driver, ".page-header h1", heading);
        const active = await textsOf(app.driver, ".shell-nav-item.active");
        assert.equal(active.length, 1);
        assert.ok(active[0].endsWith(label), `active entry: ${active}`);
        assert.equal(await historyLength(app.driver), entries + 1);
        await settle(app.driver);
        await screenshot(app.driver, `page${target.replaceAll("/", "-")}`);
      });
    }
  });

  it("sends an unknown path and the login screen of a live session to the monitor", async () => {
    await step(app, "redirects", async () => {
      await app.driver.findElement(By.css('a.shell-nav-item[href="#/dataset"]')).click();
      await untilRoute(app.driver, "/dataset");
      await app.driver.executeScript("location.hash = '#/no/such/page'");
      await untilText(app.driver, ".page-header h1", "监测大盘");
      assert.equal(await route(app.driver), "/");
      await app.driver.navigate().back();
      await untilRoute(app.driver, "/dataset");

      await app.driver.executeScript("location.hash = '#/login'");
      await untilText(app.driver, ".page-header h1", "监测大盘");
      assert.equal(await route(app.driver), "/");
    });
  });

  it("returns to the login screen in place of the page when the server ends the session", async () => {
    await step(app, "session-ended", async () => {
      await app.driver.findElement(By.css('a.shell-nav-item[href="#/tests"]')).click();
      await untilRoute(app.driver, "/tests");
      const entries = await historyLength(app.driver);
      // The new server has none of the old one's sessions, at the same address.
      await server.replace();
      // The shell asks the server again when the view is loaded anew.
      await app.driver.navigate().refresh();
      await untilLoginScreen(app.driver);
      assert.equal(await historyLength(app.driver), entries, "the login screen took the page's history entry");
      await settle(app.driver);
      await screenshot(app.driver, "session-ended");
    });
  });

  it("logs in again and logs out, after which the server refuses the console", async () => {
    await step(app, "logout", async () => {
      await submitLogin(app.driver, server.account.username, server.account.password);
      await untilShell(app.driver);
      const entries = await historyLength(app.driver);
      await app.driver.findElement(By.css("button.shell-logout")).click();
      await untilLoginScreen(app.driver);
      assert.equal(await historyLength(app.driver), entries, "the login screen took the page's history entry");
      const me = await invoke(app.driver, "http_request", { request: { path: "/api/auth/me" } });
      assert.equal(me.ok, true, me.error);
      assert.equal(me.value.status, 401);
      await settle(app.driver);
      await screenshot(app.driver, "logged-out");
    });
  });

  it("says the login failed when the server cannot be reached", async () => {
    await step(app, "server-down", async () => {
      await server.down();
      await submitLogin(app.driver, server.account.username, server.account.password);
      await untilText(app.driver, '[data-toast][data-type="error"]', "登录失败。");
      assert.equal(await route(app.driver), "/login");
      await settle(app.driver);
      await screenshot(app.driver, "server-down");
    });
  });

  it("hands a link meant for a new window to the system's handler and stays on the console", async () => {
    await step(app, "external-link", async () => {
      const before = await app.driver.executeScript("return location.href");
      const address = `https://127.0.0.1:${server.port}/elsewhere?from=console`;
      await app.driver.executeScript(
        `const a = document.createElement("a");
         a.href = arguments[0]; a.target = "_blank"; a.id = "e2e-external"; a.textContent = "外部链接";
         a.style.cssText = "position:fixed;top:8px;left:8px;z-index:9999;padding:8px;background:#fff";
         document.body.append(a);`,
        address,
      );
      await app.driver.findElement(By.id("e2e-external")).click();
      assert.equal(await waitFor("the system's handler", openedLink), address);
      assert.equal(await app.driver.executeScript("return location.href"), before);
      assert.equal(await app.driver.executeScript("return !!window.vantorHost"), true);
      await screenshot(app.driver, "external-link");
    });
  });

  it("keeps the server address in settings.json when the window is closed", async () => {
    const written = statSync(settingsFile(home)).ino;
    await app.stop();
    // The file is replaced as a whole on the way out.
    await waitFor("settings.json to be written", () => statSync(settingsFile(home)).ino !== written);
    const text = readFileSync(settingsFile(home), "utf8");
    assert.deepEqual(JSON.parse(text), { server_url: server.url });
  });
});
