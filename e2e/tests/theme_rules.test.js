// Where the console's style sheet meets class names it does not choose (event types) and the
// toast library's own styles, only the real window shows what is drawn.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { makeHome, screenshot, startConsole } from "../lib/console.js";
import { startScriptedConsole } from "../lib/scripted_console.js";
import { step } from "../lib/step.js";
import { settle, untilRoute, untilShell, untilText } from "../lib/ui.js";

const API = "/vantor-api/api";
const TRACE = "trace-0123456789abcdef";
// Types whose line classes ("event-" and the type) are also the names of the box's own classes.
const EVENTS = [
  { sequence: 1, type: "step" },
  { sequence: 2, type: "stream" },
  { sequence: 3, type: "line" },
  { sequence: 4, type: "error", error: "模型超时" },
  { sequence: 5, type: "tool", tool_name: "read_file" },
  { sequence: 6, type: "agent", agent_name: "总编排" },
];

// Computed styles of the event line with this sequence number, and of its number.
const lineStyle = (driver, sequence) =>
  driver.executeScript(
    `const line = [...document.querySelectorAll(".event-line")].find((l) => l.querySelector(".event-seq")?.textContent === "#" + arguments[0]);
     const style = getComputedStyle(line);
     return { height: line.getBoundingClientRect().height, maxHeight: style.maxHeight, border: style.borderTopWidth,
              background: style.backgroundColor, padding: style.paddingTop, colour: style.color,
              seqColour: getComputedStyle(line.querySelector(".event-seq")).color };`,
    sequence,
  );

// What `property: value` computes to on a fresh element (a colour token, say).
const computed = (driver, property, value) =>
  driver.executeScript(
    `const probe = document.createElement("div");
     probe.style.setProperty(arguments[0], arguments[1]);
     document.body.append(probe);
     const result = getComputedStyle(probe).getPropertyValue(arguments[0]);
     probe.remove();
     return result;`,
    property,
    value,
  );

describe("the style sheet in the real window", () => {
  let server;
  let app;

  before(async () => {
    server = await startScriptedConsole({
      [`GET ${API}/traces/${TRACE}`]: {
        run: { status: "done", duration_ms: 1200, event_count: EVENTS.length, started_at: "2026-03-04T05:06:07Z" },
        nodes: [],
        events: EVENTS,
      },
      [`GET ${API}/tests?status=%E5%85%A8%E9%83%A8&page=1&page_size=50`]: { tests: [] },
      [`GET ${API}/tests/agents`]: { agents: [] },
    });
    app = await startConsole(makeHome(JSON.stringify({ server_url: server.url })));
    await untilShell(app.driver);
  });
  after(async () => {
    app?.kill();
    await server?.close();
  });

  it("an event line whose type names a class of the box is drawn as a line", async () => {
    await step(app, "event-box", async () => {
      const { driver } = app;
      await driver.executeScript("location.hash = arguments[0]", `#/traces/${TRACE}`);
      await untilText(driver, ".trace-section .section-title", `事件流（${EVENTS.length}）`);
      const plain = await lineStyle(driver, 1);
      for (const sequence of [2, 3]) {
        const line = await lineStyle(driver, sequence);
        assert.deepEqual(
          [line.height, line.maxHeight, line.border, line.background, line.padding],
          [plain.height, plain.maxHeight, plain.border, plain.background, plain.padding],
          `line #${sequence}`,
        );
      }
      assert.equal(await driver.executeScript("return getComputedStyle(document.querySelector('.trace-section > .event-stream')).maxHeight"), "400px");
      await settle(driver);
      await screenshot(driver, "event-box");
    });
  });

  it("error, tool and agent lines take their colour on the sequence number too", async () => {
    await step(app, "event-colours", async () => {
      const { driver } = app;
      const colours = {};
      for (const [sequence, type] of [[4, "error"], [5, "tool"], [6, "agent"]]) {
        const line = await lineStyle(driver, sequence);
        colours[type] = [line.colour, line.seqColour];
      }
      assert.deepEqual(colours, {
        error: Array(2).fill(await computed(driver, "color", "#ef4444")),
        tool: Array(2).fill(await computed(driver, "color", "var(--coral)")),
        agent: Array(2).fill(await computed(driver, "color", "var(--blue)")),
      });
      const plain = await lineStyle(driver, 1);
      assert.equal(plain.seqColour, await computed(driver, "color", "var(--muted)"));
    });
  });

  it("toasts take the theme's large shadow and colours, and their description lines the muted colour", async () => {
    await step(app, "toast-look", async () => {
      const { driver } = app;
      await driver.findElement(By.css('a.shell-nav-item[href="#/tests"]')).click();
      await untilRoute(driver, "/tests");
      await untilText(driver, ".page-header h1", "单次测试");
      await driver.findElement(By.css("button.config-button.primary")).click();
      await untilText(driver, '[data-toast][data-type="error"]', "请填写 case_id");
      // No console page writes a description line yet; one is added to the shown toast beside its
      // title, where a description would stand.
      const look = await driver.executeScript(
        `const toast = document.querySelector('[data-toast][data-type="error"]');
         const line = document.createElement("div");
         line.setAttribute("data-description", "");
         line.textContent = "说明";
         toast.querySelector("[data-content]").append(line);
         return { shadow: getComputedStyle(toast).boxShadow, description: getComputedStyle(line).color };`,
      );
      assert.deepEqual(look, {
        shadow: await computed(driver, "box-shadow", "var(--shadow)"),
        description: await computed(driver, "color", "var(--muted)"),
      });
      // The kinds' own colours come in a set for each theme, switched with the theme.
      const background = (theme) =>
        driver.executeScript(
          `document.documentElement.setAttribute("data-theme", arguments[0]);
           return getComputedStyle(document.querySelector('[data-toast][data-type="error"]')).backgroundColor;`,
          theme,
        );
      const theme = await driver.executeScript(`return document.documentElement.getAttribute("data-theme")`);
      assert.deepEqual(
        { dark: await background("dark"), light: await background("light") },
        {
          dark: await computed(driver, "background-color", "hsl(358, 76%, 10%)"),
          light: await computed(driver, "background-color", "hsl(359, 100%, 97%)"),
        },
      );
      await driver.executeScript(
        `if (arguments[0] === null) document.documentElement.removeAttribute("data-theme");
         else document.documentElement.setAttribute("data-theme", arguments[0]);`,
        theme,
      );
      await settle(driver);
      await screenshot(driver, "toast");
    });
  });
});
