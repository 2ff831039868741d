// The habits of a desktop program in the real window: a trace opened by pasting its id with
// Ctrl+K, Alt+← and the mouse's back button returning (and forward again), Alt+← leaving a field
// that is being typed in alone, an evaluation opened by the beginning of its id, j/k and Enter
// opening a test's trace from the test bench and selecting in the evaluation history, and "?"
// listing the shortcuts.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { screenshot, waitFor } from "../lib/console.js";
import { clickButton, untilWindow } from "../lib/desktop.js";
import { step } from "../lib/step.js";
import { startSignedIn, stopSignedIn } from "../lib/suite.js";
import { fieldValue, openPage, route, settle, textsOf, untilRoute, untilText, untilToast } from "../lib/ui.js";

const BACK_BUTTON = 8;
const FORWARD_BUTTON = 9;

// Keys as the operator presses them, to whatever has the focus. WebKitWebDriver drops keys that
// follow a chord in the same call, so each chord is a call of its own.
const press = (driver, ...keys) => driver.actions().sendKeys(...keys).perform();
const chord = (driver, modifier, key) => driver.actions().keyDown(modifier).sendKeys(key).keyUp(modifier).perform();

describe("desktop habits", () => {
  let server;
  let app;
  let api;

  before(async () => ({ server, api, app } = await startSignedIn()));
  after(() => stopSignedIn({ app, server }));

  it("opens a trace by pasting its id with Ctrl+K; Alt+← and the mouse's back button return", async () => {
    await step(app, "open-by-id", async () => {
      const { driver } = app;
      const [{ trace_id: traceId }] = await api("/api/traces?limit=1");
      // The id reaches the clipboard as an operator gets it: from the trace's own copy button.
      await driver.executeScript(`location.hash = "#/traces/${traceId}"`);
      await untilText(driver, ".trace-title", `Trace ${traceId.slice(0, 12)}…`);
      await driver.findElement(By.xpath("//button[normalize-space()='复制 ID']")).click();
      await untilToast(driver, "success", "已复制 Trace ID");
      await openPage(driver, "/");
      await untilText(driver, ".page-header h1", "监测大盘");

      await chord(driver, Key.CONTROL, "k");
      await waitFor("the id box to have the keyboard", () =>
        driver.executeScript("return document.activeElement?.classList.contains('id-search-input')"),
      );
      await chord(driver, Key.CONTROL, "v");
      await waitFor("the trace among the matches", async () =>
        (await textsOf(driver, ".id-result .id-value")).includes(traceId),
      );
      await settle(driver);
      await screenshot(driver, "habits-ctrl-k");
      await press(driver, Key.ENTER);
      await untilRoute(driver, `/traces/${traceId}`);
      await untilText(driver, ".trace-title", `Trace ${traceId.slice(0, 12)}…`);

      await chord(driver, Key.ALT, Key.ARROW_LEFT);
      await untilRoute(driver, "/");
      await chord(driver, Key.ALT, Key.ARROW_RIGHT);
      await untilRoute(driver, `/traces/${traceId}`);

      const window = await untilWindow("塔霖");
      clickButton(window, BACK_BUTTON);
      await untilRoute(driver, "/");
      clickButton(window, FORWARD_BUTTON);
      await untilRoute(driver, `/traces/${traceId}`);
    });
  });

  it("Alt+← while typing in a field stays on the page and keeps what was typed", async () => {
    await step(app, "history-keys-in-a-field", async () => {
      const { driver } = app;
      await openPage(driver, "/evaluation");
      await openPage(driver, "/tests");
      const caseField = By.css('input[placeholder="case-001"]');
      await waitFor("the test bench's form", async () => (await driver.findElements(caseField)).length === 1);
      await driver.findElement(caseField).click();
      await press(driver, "case-042");
      await chord(driver, Key.ALT, Key.ARROW_LEFT);
      await settle(driver);
      assert.equal(await route(driver), "/tests");
      assert.equal(await fieldValue(driver, "case-001"), "case-042");
      // Outside the field the same chords go back and forward again from here, so the one
      // above reached the page and left the history where it was.
      await driver.executeScript("document.activeElement?.blur()");
      await chord(driver, Key.ALT, Key.ARROW_LEFT);
      await untilRoute(driver, "/evaluation");
      await chord(driver, Key.ALT, Key.ARROW_RIGHT);
      await untilRoute(driver, "/tests");
    });
  });

  it("opens an evaluation by the beginning of its id, and j/k and Enter select in its history", async () => {
    await step(app, "evaluation-by-id", async () => {
      const { driver } = app;
      const { sessions } = await api("/api/eval-agent/sessions?limit=30");
      // Finished evaluations show their report when selected (a running one shows its live log).
      const finished = sessions.flatMap((session, index) => (session.status === "done" ? [index] : []));
      assert.ok(finished.length >= 2, "the demo data holds finished evaluations");
      const [first, second] = finished;
      const wanted = sessions[first];
      await chord(driver, Key.CONTROL, "k");
      await press(driver, wanted.eval_id.slice(0, 8));
      await waitFor("the evaluation among the matches", async () =>
        (await textsOf(driver, ".id-result .id-value")).includes(wanted.eval_id),
      );
      await press(driver, Key.ENTER);
      await untilRoute(driver, "/evaluation");
      await untilText(driver, ".session-detail h3", `评估报告 ${wanted.eval_id.slice(0, 8)}`);
      const marked = () => driver.executeScript("return [...document.querySelectorAll('.session-item')].findIndex((item) => item.classList.contains(arguments[0]))", "kbd-cursor");
      await waitFor("the cursor on the opened evaluation", async () => (await marked()) === first);

      for (let i = first; i < second; i++) await press(driver, "j");
      await waitFor("the cursor on the next finished entry", async () => (await marked()) === second);
      await press(driver, Key.ENTER);
      await untilText(driver, ".session-detail h3", `评估报告 ${sessions[second].eval_id.slice(0, 8)}`);
      await settle(driver);
      await screenshot(driver, "habits-evaluation-history");
    });
  });

  it("j/k and Enter open a test's trace from the test bench", async () => {
    await step(app, "test-bench-keys", async () => {
      const { driver } = app;
      const { tests } = await api(`/api/tests?${new URLSearchParams({ status: "全部", page: "1", page_size: "50" })}`);
      const row = tests.findIndex((test) => test.trace_id);
      assert.ok(row >= 0, "a seeded test has a trace");
      await openPage(driver, "/tests");
      await waitFor("the tests", async () => (await textsOf(driver, ".data-table tbody tr")).length === tests.length);
      // The focus is on the navigation entry that was clicked; j moves into the list anyway.
      for (let i = 0; i <= row + 1; i++) await press(driver, "j");
      await press(driver, "k");
      await waitFor("the cursor on the row", async () => (await textsOf(driver, "tr.kbd-cursor td:first-child"))[0] === tests[row].case_id);
      await settle(driver);
      await screenshot(driver, "habits-test-bench-cursor");
      await press(driver, Key.ENTER);
      await untilRoute(driver, `/traces/${tests[row].trace_id}`);
      assert.equal(await route(driver), `/traces/${tests[row].trace_id}`);
    });
  });

  it("'?' lists the shortcuts and Escape closes them", async () => {
    await step(app, "shortcuts", async () => {
      const { driver } = app;
      await openPage(driver, "/tests");
      await driver.executeScript("document.activeElement?.blur()");
      await press(driver, "?");
      await untilText(driver, ".shortcuts-title", "快捷键");
      const keys = await textsOf(driver, ".shortcuts-row kbd");
      assert.ok(keys.includes("Ctrl K") && keys.includes("?"), `listed: ${keys}`);
      await settle(driver);
      await screenshot(driver, "habits-shortcuts");
      await press(driver, Key.ESCAPE);
      await waitFor("the overlay to close", async () => (await textsOf(driver, ".shortcuts-title")).length === 0);
    });
  });
});
