// The model configuration page in the real window: the demo configurations tested against the
// development server's own models endpoint, and a configuration of our own for an endpoint this
// test serves, from its first connectivity test to its deletion.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { screenshot, waitFor } from "../lib/console.js";
import { startDevserver } from "../lib/devserver.js";
import { startModelsEndpoint } from "../lib/models_endpoint.js";
import { step } from "../lib/step.js";
import { openPage, retype, settle, signedInConsole, textsOf, untilConfirm, untilText, untilToast } from "../lib/ui.js";

const FIELDS = { name: "如 deepseek-主力", newKey: "sk-...", editKey: "留空=不修改", baseUrl: "https://api.deepseek.com/v1", model: "deepseek-chat / glm-4.6 / gpt-4o" };
const NAME = "e2e-本地端点";

const cardXpath = (name) =>
  `//div[contains(concat(' ', @class, ' '), ' config-card ')][.//span[@class='config-card-name'][normalize-space()='${name}']]`;
const cardButton = (driver, name, label) => driver.findElement(By.xpath(`${cardXpath(name)}//button[normalize-space()='${label}']`));

// What one card shows: its classes, key line, meta line and test result ("" when none).
const cardOf = (driver, name) =>
  driver.executeScript(
    `const card = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     if (!card) return null;
     const text = (css) => card.querySelector(css)?.textContent.trim() ?? "";
     return { active: card.classList.contains("active"), key: text(".config-card-key"), meta: text(".config-card-meta"),
              result: text(".config-test-result"), resultOk: !!card.querySelector(".config-test-result.ok") };`,
    cardXpath(name),
  );

const formResult = async (driver) => (await textsOf(driver, ".config-form .config-test-result"))[0] ?? "";

const clickButton = (driver, label) => driver.findElement(By.xpath(`//button[normalize-space()='${label}']`)).click();

describe("the model configuration page", () => {
  const key = `sk-e2e-${randomBytes(12).toString("hex")}`;
  const wrongKey = `sk-e2e-wrong-${randomBytes(12).toString("hex")}`;
  let server, endpoint, app;

  before(async () => {
    server = await startDevserver();
    endpoint = await startModelsEndpoint(key);
    app = await signedInConsole(server);
    await openPage(app.driver, "/config");
  });
  after(async () => {
    app?.kill();
    await endpoint?.close();
    await server?.stop();
  });

  it("tests the demo configurations against the server's own endpoint", async () => {
    await step(app, "config-demo", async () => {
      const { driver } = app;
      await untilText(driver, ".page-header h1", "大模型 API 配置");
      await untilText(driver, ".status-badge.ok", "● 已激活：本地演示-主力");
      assert.equal((await cardOf(driver, "本地演示-未填 Key")).key, "API Key：未填写");

      await cardButton(driver, "本地演示-主力", "测试").click();
      const passed = await waitFor("the working card's result", async () => (await cardOf(driver, "本地演示-主力")).result);
      assert.match(passed, /^✓ 连通正常，延迟 \d+ms$/);
      await untilToast(driver, "success", `「本地演示-主力」${passed.replace(/^✓ 连通正常，延迟 (\d+)ms$/, "连通正常（$1ms）")}`);

      await cardButton(driver, "本地演示-错误 Key", "测试").click();
      const failed = await waitFor("the wrong key's result", async () => (await cardOf(driver, "本地演示-错误 Key")).result);
      assert.match(failed, /^✗ 连通失败：HTTP 401: .*API Key 无效/);

      await cardButton(driver, "本地演示-未填 Key", "测试").click();
      await untilToast(driver, "error", "「本地演示-未填 Key」连通失败：该配置没有 API Key");
      // Each card keeps its own result.
      assert.equal((await cardOf(driver, "本地演示-主力")).result, passed);
      await settle(driver);
      await screenshot(driver, "config-demo-tested");
    });
  });

  it("tests a new configuration with a wrong and then the right key before saving it", async () => {
    await step(app, "config-create", async () => {
      const { driver } = app;
      await clickButton(driver, "+ 新建配置");
      await untilText(driver, ".config-form-title", "新建配置");
      assert.equal(await driver.findElement(By.xpath("//button[normalize-space()='+ 新建配置']")).isEnabled(), false);
      const keyField = await driver.findElement(By.css(`input[placeholder="${FIELDS.newKey}"]`));
      assert.equal(await keyField.getAttribute("type"), "password");
      assert.equal(await keyField.getAttribute("autocomplete"), "off");
      await retype(driver, FIELDS.name, NAME);
      await retype(driver, FIELDS.baseUrl, endpoint.baseUrl);
      await retype(driver, FIELDS.model, "e2e-model");

      await retype(driver, FIELDS.newKey, wrongKey);
      await clickButton(driver, "测试连通性");
      const failed = await waitFor("the form's failed test", () => formResult(driver));
      assert.match(failed, /^✗ 连通失败：HTTP 401: .*Incorrect API key provided/);
      assert.equal(endpoint.presented.at(-1), wrongKey, "the endpoint was really asked");
      assert.ok(!failed.includes(wrongKey.slice(0, 12)), `the reason quotes the key: ${failed}`);
      await settle(driver);
      await screenshot(driver, "config-form-wrong-key");

      await retype(driver, FIELDS.newKey, key);
      await clickButton(driver, "测试连通性");
      const passed = await waitFor("the form's passed test", async () => {
        const text = await formResult(driver);
        return text.startsWith("✓") && text;
      });
      assert.match(passed, /^✓ 连通正常，延迟 \d+ms$/);
      await settle(driver);
      await screenshot(driver, "config-form-passed");

      await clickButton(driver, "保存");
      await untilToast(driver, "success", "配置已新建");
      await waitFor("the form to close", async () => (await textsOf(driver, ".config-form")).length === 0);
      const card = await waitFor("the new card", () => cardOf(driver, NAME));
      assert.equal(card.key, `API Key：••••${key.slice(-4)}`);
      assert.equal(card.active, false);
      const page = await driver.executeScript("return document.documentElement.outerHTML");
      assert.ok(!page.includes(key) && !page.includes(wrongKey), "no key is left in the page once the form is closed");
    });
  });

  it("edits the configuration without retyping the key, which still works", async () => {
    await step(app, "config-edit", async () => {
      const { driver } = app;
      await cardButton(driver, NAME, "编辑").click();
      await untilText(driver, ".config-form-title", "编辑配置");
      assert.equal(await driver.findElement(By.css(`input[placeholder="${FIELDS.editKey}"]`)).getAttribute("value"), "");
      await retype(driver, FIELDS.model, "e2e-model-2");
      await clickButton(driver, "保存");
      await untilToast(driver, "success", "配置已更新");
      await waitFor("the new model on the card", async () => (await cardOf(driver, NAME)).meta.startsWith("e2e-model-2"));

      const asked = endpoint.presented.length;
      await cardButton(driver, NAME, "测试").click();
      const result = await waitFor("the card's test", async () => (await cardOf(driver, NAME)).result);
      assert.match(result, /^✓ 连通正常，延迟 \d+ms$/);
      assert.deepEqual(endpoint.presented.slice(asked), [key], "the stored key was kept");
    });
  });

  it("activates the configuration and deletes it while it is open in the form", async () => {
    await step(app, "config-activate-delete", async () => {
      const { driver } = app;
      await cardButton(driver, NAME, "设为激活").click();
      await untilToast(driver, "success", `已激活「${NAME}」`);
      await untilText(driver, ".status-badge.ok", `● 已激活：${NAME}`);
      await waitFor("the active card", async () => (await cardOf(driver, NAME)).active);
      assert.equal((await cardOf(driver, "本地演示-主力")).active, false);
      assert.deepEqual(await textsOf(driver, `.config-card.active .config-active-tag`), ["当前激活"]);
      await settle(driver);
      await screenshot(driver, "config-activated");

      await cardButton(driver, NAME, "编辑").click();
      await untilText(driver, ".config-form-title", "编辑配置");
      await cardButton(driver, NAME, "删除").click();
      await (await untilConfirm(driver, `确认删除配置「${NAME}」？此操作不可撤销。`)).accept();
      await untilToast(driver, "success", "已删除");
      await waitFor("the card to go", async () => (await cardOf(driver, NAME)) === null);
      assert.deepEqual(await textsOf(driver, ".config-form"), [], "the form on the deleted configuration closed");
      await untilText(driver, ".status-badge.warn", "○ 暂无激活配置");
    });
  });
});
