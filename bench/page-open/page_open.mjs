// Opening a page whose script loads on first opening, in the real window: the time from a click on
// its navigation entry (an address change for the trace viewer) to the page painted, the first
// time in a fresh window (its script loads from the embedded table) beside the second time (the
// script is already there), one fresh window per round:
//   node bench/page-open/page_open.mjs [build folder] [rounds] [--against <executable>]
// `--against` takes the rounds in turn with another build (one that ships a single script, say),
// whose first opening shows what a first opening costs without any script to load.
// Once the shell has shown, the console fetches every page's script and lays out its type styles
// in the background, and marks "pages-prepared" when done; the first openings here are clicked
// after that mark, and the time of the mark is printed, which is how long after start-up a first
// click may still find a page unprepared.
// The console talks to a loopback server that answers the session check and serves one small
// trace; every other read gets a 404, which the pages tolerate.
import { serveTraces } from "../lib/trace_server.mjs";
import { benchArgs } from "../lib/args.mjs";
import { startXvfb } from "../lib/xvfb.mjs";

const { count, against } = benchArgs();
const rounds = Number(count ?? 5);
const { binary, makeHome, startConsole, waitFor } = await import("../../e2e/lib/console.js");

const TRACE = "0b1e-open-trace-000000000001";
const trace = JSON.stringify({
  run: { status: "done", duration_ms: 1200, event_count: 2, started_at: "2026-12-16T09:30:00.000Z" },
  nodes: [{ node_id: "n-0", depth: 0, kind: "run", label: "run", agent_name: "writer", duration_ms: 1200, status: "done" }],
  events: [
    { sequence: 1, type: "agent_start", agent_name: "writer" },
    { sequence: 2, type: "agent_end", agent_name: "writer" },
  ],
});
const { origin, close: closeServer } = await serveTraces({ [TRACE]: {} }, () => trace);

// Each page: how it is opened (a navigation entry, or an address) and what shows it painted.
/** @type {[string, { link?: string, hash?: string, heading?: string, selector?: string }][]} */
const PAGES = [
  ["/evaluation", { link: "/evaluation", heading: "评估" }],
  ["/evolve", { link: "/evolve", heading: "进化" }],
  ["/harness", { link: "/harness", heading: "Agent 要素" }],
  ["/dataset", { link: "/dataset", heading: "数据集" }],
  ["/tests", { link: "/tests", heading: "单次测试" }],
  ["/config", { link: "/config", heading: "大模型 API 配置" }],
  [`/traces/${TRACE}`, { hash: `#/traces/${TRACE}`, selector: ".trace-summary" }],
];

/** @param {import("selenium-webdriver").WebDriver} driver */
async function toDashboard(driver) {
  await driver.executeScript("location.hash = '#/'");
  await waitFor("the dashboard", () =>
    driver.executeScript("return document.querySelector('.page-header h1')?.textContent === '监测大盘'"),
  );
  // Lets the dashboard's first answers land, so they do not fall into the next measurement.
  await driver.executeAsyncScript("setTimeout(arguments[0], 300)");
}

/** Milliseconds from the click (or the address change) to two frames after the page shows. */
async function open(driver, page) {
  await toDashboard(driver);
  return driver.executeAsyncScript(
    `const [page, done] = arguments;
     const shown = () => page.selector
       ? !!document.querySelector(page.selector)
       : document.querySelector(".page-header h1")?.textContent === page.heading;
     const t0 = performance.now();
     if (page.link) document.querySelector('a.shell-nav-item[href="#' + page.link + '"]').click();
     else location.hash = page.hash;
     const check = () => {
       if (!shown()) return requestAnimationFrame(check);
       requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
     };
     requestAnimationFrame(check);`,
    page,
  );
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
/** @type {[string, string][]} */
const programs = [["this build", binary], ...(against ? [/** @type {[string, string]} */ (["against", against])] : [])];
/** @type {Map<string, number[]>} */
const prepared = new Map(programs.map(([name]) => [name, []]));
const results = new Map(programs.map(([name]) => [name, new Map(PAGES.map(([page]) => [page, { first: [], second: [] }]))]));
const xvfb = await startXvfb();
try {
  for (let r = 0; r < rounds; r++) {
    for (const [name, program] of r % 2 ? [...programs].reverse() : programs) {
      const app = await startConsole(makeHome(JSON.stringify({ server_url: origin })), { program });
      try {
        await toDashboard(app.driver);
        const mark = await waitFor("the pages prepared", () =>
          app.driver.executeScript("return performance.getEntriesByName('pages-prepared')[0]?.startTime ?? 0"),
          30000,
        );
        prepared.get(name).push(mark);
        const into = results.get(name);
        for (const [page, how] of PAGES) into.get(page).first.push(await open(app.driver, how));
        for (const [page, how] of PAGES) into.get(page).second.push(await open(app.driver, how));
      } finally {
        await app.stop();
      }
    }
  }
} finally {
  xvfb.stop();
  closeServer();
}

console.log(`click → page painted, median of ${rounds} fresh windows (ms):`);
for (const [name, pages] of results) {
  console.log(`  ${name.padEnd(44)} ${"first".padStart(7)} ${"second".padStart(7)} ${"more".padStart(7)}`);
  for (const [page, { first, second }] of pages) {
    const [a, b] = [median(first), median(second)];
    console.log(`    ${page.padEnd(42)} ${a.toFixed(0).padStart(7)} ${b.toFixed(0).padStart(7)} ${(a - b).toFixed(0).padStart(7)}`);
  }
  const marks = prepared.get(name);
  if (marks.length) console.log(`    pages prepared in the background at ${median(marks).toFixed(0)} ms after the page started`);
}
console.log("  (target: the first opening at most 50 ms more than the second)");
