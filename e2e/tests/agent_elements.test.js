// The agent elements page in the real window against the development server's demo versions:
// the production version chosen first though it is not the newest, switching versions, and
// opening and closing agent cards.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { screenshot, waitFor } from "../lib/console.js";
import { step } from "../lib/step.js";
import { startSignedIn, stopSignedIn } from "../lib/suite.js";
import { openPage, settle, textsOf, untilText } from "../lib/ui.js";

const select = (driver) => driver.findElement(By.css(".version-selector select"));

async function choose(driver, version) {
  await select(driver).findElement(By.css(`option[value="${version}"]`)).click();
  await waitFor(`v${version} to be chosen`, async () => (await select(driver).getAttribute("value")) === String(version));
}

const toggle = (driver, name) =>
  driver.findElement(By.xpath(`//div[contains(@class,'agent-card')][.//span[@class='agent-name'][normalize-space()='${name}']]/button`)).click();

const openCards = (driver) =>
  driver.executeScript(
    "return [...document.querySelectorAll('.agent-card-body')].map((body) => body.closest('.agent-card').querySelector('.agent-name').textContent)",
  );

// The elements shown are those of `version`: the agents and relations the server holds for it.
async function untilElementsOf(driver, api, version) {
  const elements = await api(`/api/snapshots/${version}/elements`);
  await untilText(driver, ".agents-section .section-title", `Agent 结构（${elements.agents.length}）`);
  await waitFor(`the agents of v${version}`, async () => {
    const names = await textsOf(driver, ".agent-name");
    return names.join("|") === elements.agents.map((a) => a.name).join("|");
  });
  assert.equal((await textsOf(driver, ".relation-item")).length, elements.subagent_relations.length);
  return elements;
}

describe("the agent elements page", () => {
  let server, app, api, production;

  before(async () => {
    ({ server, api, app } = await startSignedIn());
    production = (await api("/api/snapshots")).find((v) => v.status === "production").version;
    await openPage(app.driver, "/harness");
  });
  after(() => stopSignedIn({ app, server }));

  it("chooses the production version though it is not the first, and labels every version", async () => {
    await step(app, "harness-production", async () => {
      const { driver } = app;
      const versions = await api("/api/snapshots");
      assert.notEqual(versions[0].version, production);
      await waitFor("the production version", async () => (await select(driver).getAttribute("value")) === String(production));
      const labels = versions.map(
        (v) => `v${v.version} ${v.status === "production" ? "（生产）" : ""} — ${v.change_summary ? [...v.change_summary].slice(0, 40).join("") : "无说明"}`,
      );
      assert.deepEqual(await textsOf(driver, ".version-selector option"), labels.map((label) => label.trim()));
      await untilElementsOf(driver, api, production);
      assert.deepEqual(await textsOf(driver, ".relations-section .section-title"), ["编排关系"]);
      assert.deepEqual(await openCards(driver), []);
      await settle(driver);
      await screenshot(driver, "harness-production");
    });
  });

  it("opens one card at a time and keeps the open agent across versions", async () => {
    await step(app, "harness-cards", async () => {
      const { driver } = app;
      const [meta] = (await api(`/api/snapshots/${production}/elements`)).agents;
      await toggle(driver, meta.name);
      assert.deepEqual(await openCards(driver), [meta.name]);
      const [prompt] = await textsOf(driver, ".agent-prompt");
      assert.equal(prompt, `${[...meta.prompt.body].slice(0, 500).join("")}…`.trim());
      await settle(driver);
      await screenshot(driver, "harness-prompt-cut");

      await toggle(driver, "润色校对");
      assert.deepEqual(await openCards(driver), ["润色校对"]);
      assert.ok((await textsOf(driver, ".skill-error")).includes("⚠ SKILL.md 不存在"));
      await settle(driver);
      await screenshot(driver, "harness-card-open");

      await choose(driver, 4);
      await untilElementsOf(driver, api, 4);
      assert.deepEqual(await openCards(driver), ["润色校对"]);
      assert.deepEqual(await textsOf(driver, ".mw-item .mw-class"), ["—", "StyleGuardMiddleware"]);
      assert.deepEqual(await textsOf(driver, ".mw-item .mw-hook"), ["—", "after_model"]);
      await settle(driver);
      await screenshot(driver, "harness-v4");

      await choose(driver, 1);
      await untilElementsOf(driver, api, 1);
      await untilText(driver, ".source-warning", "⚠ 此版本无源码快照（source_commit 缺失），仅显示配置信息");
      assert.deepEqual(await textsOf(driver, ".relations-section"), []);
      await toggle(driver, "润色校对");
      assert.deepEqual(await openCards(driver), []);
      await settle(driver);
      await screenshot(driver, "harness-v1-no-source");
    });
  });
});
