// The whole of a trace in the viewer of the real window: the full call tree opened to where a
// failed run broke, every event searched by a tool's name, and the trace saved as a file through
// the system's save dialog (and a dialog cancelled).
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { screenshot, waitFor } from "../lib/console.js";
import { focusWindow, pressKeys, screenshotScreen, typeText, untilNoWindow, untilWindow } from "../lib/desktop.js";
import { step } from "../lib/step.js";
import { startSignedIn, stopSignedIn } from "../lib/suite.js";
import { settle, textsOf, untilRoute, untilText, untilToast } from "../lib/ui.js";

const button = (driver, label) => driver.findElement(By.xpath(`//button[normalize-space()='${label}']`));
const buttonStarting = (driver, label) => driver.findElement(By.xpath(`//button[starts-with(normalize-space(),'${label}')]`));

// Where the run broke: of the failed nodes below which nothing failed, the first of the deepest.
function whereItBroke(nodes) {
  const failedBelow = new Set();
  const open = [];
  for (const [i, node] of nodes.entries()) {
    while (open.length && nodes[open.at(-1)].depth >= node.depth) open.pop();
    if (node.status === "failed") open.forEach((a) => failedBelow.add(a));
    open.push(i);
  }
  const ends = nodes.filter((node, i) => node.status === "failed" && !failedBelow.has(i));
  return ends.find((node) => node.depth === Math.max(...ends.map((end) => end.depth)));
}

describe("the whole trace", () => {
  let server;
  let app;
  let api;
  let traceId;
  let trace;

  before(async () => {
    ({ server, api, app } = await startSignedIn());
    // A seeded failed test: its run failed deep down, and every caller failed with it.
    const failed = (await api("/api/tests?status=failed&page=1&page_size=50")).tests.find((t) => t.trace_id);
    traceId = failed.trace_id;
    trace = await api(`/api/traces/${traceId}`);
    await app.driver.executeScript(`location.hash = "#/traces/${traceId}"`);
    await untilRoute(app.driver, `/traces/${traceId}`);
    await untilText(app.driver, ".tree-expand-toggle", "展开完整调用树");
  });
  after(() => stopSignedIn({ app, server }));

  it("opens the full call tree to the node where the run broke", async () => {
    await step(app, "full-tree", async () => {
      const { driver } = app;
      const broke = whereItBroke(trace.nodes);
      assert.ok(broke && broke.depth >= 2, "the seeded run breaks below its agents");
      await button(driver, "展开完整调用树").click();
      await button(driver, "全部折叠").click();
      const rows = () => driver.executeScript("return [...document.querySelectorAll('.tree-row')].map((r) => r.dataset.nodeId)");
      const roots = trace.nodes.filter((node) => node.depth === 0).map((node) => node.node_id);
      await waitFor("only the roots", async () => JSON.stringify(await rows()) === JSON.stringify(roots));

      await buttonStarting(driver, "定位失败节点").click();
      await waitFor("the cursor on the failed node", () =>
        driver.executeScript("return document.querySelector('.tree-row.cursor')?.dataset.nodeId === arguments[0]", broke.node_id),
      );
      // Its row is shown inside the list's box, marked failed; every node above it is marked too.
      const shown = await driver.executeScript(
        `const row = document.querySelector('.tree-row.cursor').getBoundingClientRect();
         const box = document.querySelector('.full-tree-list').getBoundingClientRect();
         return row.top >= box.top && row.bottom <= box.bottom;`,
      );
      assert.ok(shown, "the failed node's row is in view");
      assert.deepEqual(await textsOf(driver, ".tree-row.cursor .node-failed"), ["✗"]);
      const marked = await driver.executeScript("return [...document.querySelectorAll('.tree-row.failed-path')].length");
      assert.ok(marked >= broke.depth, `the path above the failure is marked (${marked} rows)`);
      await settle(driver);
      await screenshot(driver, "trace-full-tree-failure");

      await button(driver, "全部展开").click();
      await waitFor("every node", async () => (await rows()).length === trace.nodes.length);
    });
  });

  it("narrows the full call tree to one tool's calls from where the time went", async () => {
    await step(app, "time-breakdown", async () => {
      const { driver } = app;
      await button(driver, "耗时分布").click();
      await button(driver, "按工具").click();
      const [first] = await textsOf(driver, ".breakdown-row .breakdown-name");
      assert.ok(first, "the run's tools are listed");
      await settle(driver);
      await screenshot(driver, "trace-time-breakdown");

      // The tool's calls and the nodes above them, in tree order.
      const kept = new Set();
      const open = [];
      for (const [i, node] of trace.nodes.entries()) {
        while (open.length && trace.nodes[open.at(-1)].depth >= node.depth) open.pop();
        if (node.kind === "tool" && (node.tool_name || node.label) === first) [...open, i].forEach((k) => kept.add(k));
        open.push(i);
      }
      const expected = trace.nodes.filter((_, i) => kept.has(i)).map((node) => node.node_id);
      await driver.findElement(By.xpath(`//button[contains(@class,'breakdown-row')][.//span[normalize-space()='${first}']]`)).click();
      await untilText(driver, ".tree-count", `${expected.length} 行可见`);
      const rows = await driver.executeScript("return [...document.querySelectorAll('.tree-row')].map((r) => r.dataset.nodeId)");
      assert.deepEqual(rows, expected.slice(0, rows.length));
      await settle(driver);
      await screenshot(driver, "trace-time-breakdown-narrowed");
      await button(driver, "显示全部").click();
      await untilText(driver, ".tree-count", `${trace.nodes.length} 行可见`);
      await button(driver, "收起耗时分布").click();
    });
  });

  it("finds an event by its tool name and steps through the matches", async () => {
    await step(app, "event-search", async () => {
      const { driver } = app;
      // The tool named by the most events, so that there is a next match to step to.
      const hitsOf = (tool) => trace.events.filter((event) => [event.agent_name, event.tool_name, event.error].some((text) => text?.includes(tool)));
      const tools = [...new Set(trace.events.map((event) => event.tool_name).filter(Boolean))];
      const tool = tools.reduce((best, name) => (hitsOf(name).length > hitsOf(best).length ? name : best));
      const hits = hitsOf(tool);
      assert.ok(hits.length > 1, `${tool} is named by more than one event`);
      await button(driver, "显示全部事件").click();
      const search = await driver.findElement(By.css(".events-search"));
      await search.sendKeys(tool);
      await untilText(driver, ".events-search-count", `1 / ${hits.length}`);
      const cursorText = () => driver.executeScript("return document.querySelector('.all-events-row.cursor')?.textContent ?? ''");
      assert.ok((await cursorText()).includes(tool), "the cursor is on an event of that tool");
      assert.ok((await textsOf(driver, ".all-events-row.cursor .search-hit")).includes(tool));
      await search.sendKeys(Key.ENTER);
      await untilText(driver, ".events-search-count", `2 / ${hits.length}`);
      await search.sendKeys(Key.SHIFT, Key.ENTER);
      await untilText(driver, ".events-search-count", `1 / ${hits.length}`);
      await driver.executeScript("document.querySelector('.all-events').scrollIntoView({ block: 'end' })");
      await settle(driver);
      await screenshot(driver, "trace-event-search");

      // The chips filter by type, with their counts.
      const toolCalls = trace.events.filter((event) => event.type === "tool_call").length;
      await button(driver, `tool_call ${toolCalls}`).click();
      await waitFor("only tool calls", async () => {
        const types = await textsOf(driver, ".all-events-row .event-type");
        return types.length === toolCalls && types.every((type) => type === "tool_call");
      });
    });
  });

  it("saves the whole trace through the system's save dialog, and a cancelled dialog says nothing", async () => {
    await step(app, "save-trace", async () => {
      const { driver } = app;
      const file = path.join(mkdtempSync(path.join(os.tmpdir(), "vantor-saved-")), "saved trace.json");
      await button(driver, "保存 JSON").click();
      await focusWindow(await untilWindow("保存文件"));
      screenshotScreen("trace-save-dialog");
      pressKeys("ctrl+a");
      typeText(file);
      pressKeys("Return");
      await untilToast(driver, "success", "已保存：saved trace.json");
      const saved = JSON.parse(readFileSync(file, "utf8"));
      assert.equal(saved.trace_id, traceId);
      assert.deepEqual(saved.nodes, trace.nodes);
      assert.deepEqual(saved.events, trace.events);

      await button(driver, "保存 JSON").click();
      await focusWindow(await untilWindow("保存文件"));
      pressKeys("Escape");
      await untilNoWindow("保存文件");
      await waitFor("the button back", () => button(driver, "保存 JSON").isEnabled());
      await new Promise((resolve) => setTimeout(resolve, 300));
      const toasts = await textsOf(driver, "[data-toast]");
      assert.equal(toasts.filter((text) => text.includes("保存")).length, 1, `only the first save was reported: ${toasts}`);
      assert.ok(existsSync(file));
    });
  });
});
