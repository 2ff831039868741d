// An evolution awaiting review compared in the real window: from its detail to the two call trees
// aligned row by row, where stepping through the differences reaches a node the candidate ran
// differently.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { screenshot, waitFor } from "../lib/console.js";
import { step } from "../lib/step.js";
import { startSignedIn, stopSignedIn } from "../lib/suite.js";
import { openPage, settle, textsOf, untilRoute, untilText } from "../lib/ui.js";

const button = (driver, label) => driver.findElement(By.xpath(`//button[normalize-space()='${label}']`));

// The line under the cursor as [kind, baseline name, candidate name, delta].
const cursorLine = (driver) =>
  driver.executeScript(
    `const row = document.querySelector('.compare-row.cursor');
     if (!row) return null;
     const names = [...row.querySelectorAll('.compare-side')].map((side) => side.querySelector('.node-name')?.textContent ?? '');
     return [row.dataset.kind, ...names, row.querySelector('.compare-delta').textContent];`,
  );

describe("comparing an evolution's baseline with its candidate", () => {
  let server;
  let app;
  let api;

  before(async () => ({ server, api, app } = await startSignedIn()));
  after(() => stopSignedIn({ app, server }));

  it("opens the comparison from the detail and steps to a changed node", async () => {
    await step(app, "compare-evolution", async () => {
      const { driver } = app;
      const { sessions } = await api("/api/evolve/sessions?limit=30");
      const index = sessions.findIndex((s) => s.status === "pending_review" && s.baseline_trace && s.candidate_trace);
      assert.ok(index >= 0, "the demo history holds an evolution awaiting review");
      const session = sessions[index];
      await openPage(driver, "/evolve");
      await waitFor("the history", async () => (await driver.findElements(By.css(".session-item"))).length > index);
      await (await driver.findElements(By.css(".session-item")))[index].click();
      await untilText(driver, ".session-detail h3", `会话 ${session.session_id.slice(0, 8)}`);

      await button(driver, "对比基线与候选").click();
      await untilRoute(driver, `/compare/${session.baseline_trace}/${session.candidate_trace}`);
      await waitFor("the aligned rows", async () => (await driver.findElements(By.css(".compare-row"))).length > 0);
      const [before, after] = await Promise.all([api(`/api/traces/${session.baseline_trace}`), api(`/api/traces/${session.candidate_trace}`)]);
      const [treeTitle] = await textsOf(driver, ".section-title");
      assert.equal(treeTitle, `调用树对齐（${before.nodes.length} → ${after.nodes.length} 节点）`);
      // The session's scores came along.
      const scoreRow = await driver.executeScript(
        "return [...document.querySelectorAll('.compare-summary tr')].find((row) => row.firstElementChild.textContent === '评分')?.textContent",
      );
      assert.equal(scoreRow?.slice(0, 10), `评分${session.baseline_score.toFixed(2)}${session.candidate_score.toFixed(2)}`);
      const counts = await textsOf(driver, ".compare-tree .tree-count");
      const found = /^差异 (\d+) 处/.exec(counts[0]);
      assert.ok(found, `the differences are counted: ${counts[0]}`);

      // Stepping goes from one difference to the next until it reaches a changed node.
      let line = null;
      for (let stop = 0; stop < Number(found[1]); stop++) {
        await button(driver, "下一处差异").click();
        line = await waitFor("the cursor on a difference", async () => {
          const shown = await cursorLine(driver);
          return shown && shown[0] !== "same" ? shown : null;
        });
        if (line[0] === "changed") break;
      }
      assert.equal(line?.[0], "changed", "a node the candidate ran differently is among the differences");
      assert.ok(line[1] && line[2], "a changed row shows the node on both sides");
      const shown = await driver.executeScript(
        `const row = document.querySelector('.compare-row.cursor').getBoundingClientRect();
         const box = document.querySelector('.compare-list').getBoundingClientRect();
         return row.top >= box.top && row.bottom <= box.bottom;`,
      );
      assert.ok(shown, "the changed row is in view");
      await settle(driver);
      await screenshot(driver, "compare-evolution");
    });
  });
});
