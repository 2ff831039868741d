// The compare view in the real window: two traces of 30,000 nodes aligned, against opening one of
// them in the trace viewer, in the same run:
//   node bench/compare-window/compare_window.mjs [build folder] [rounds]
// Per round, in one console: (a) navigation to the trace viewer of the baseline until it is
// painted, (b) navigation to the compare view of baseline and candidate until the aligned rows
// are painted, and the longest gap between two frames meanwhile (the alignment runs in slices on
// the page's main thread). The candidate differs as a changed agent would: steps added and
// dropped here and there, calls that failed now passing, slower and faster calls.
import { benchArgs } from "../lib/args.mjs";
import { startWatch, toDashboard, whenPainted } from "../lib/frames.mjs";
import { serveTraces } from "../lib/trace_server.mjs";
import { startXvfb } from "../lib/xvfb.mjs";

const { count } = benchArgs();
const rounds = Number(count ?? 3);
const { makeHome, startConsole, waitFor } = await import("../../e2e/lib/console.js");

const NODES = 30_000;
const EVENTS = 20_000;
const KINDS = ["llm", "tool", "skill", "todo"];
const EVENT_TYPES = ["agent_start", "llm_call", "tool_call", "skill_load", "agent_end"];

// A run calling sub-agents, each with calls five levels deep; the names repeat as a real agent
// loop's do, so that few nodes are unique.
function baseline() {
  const list = [{ node_id: "b-0", depth: 0, kind: "run", label: "基线", duration_ms: 61200, status: "done" }];
  for (let i = 1; i < NODES; i++) {
    const agent = (i - 1) % 500 === 0;
    const kind = agent ? "agent" : KINDS[i % KINDS.length];
    list.push({
      node_id: `b-${i}`,
      depth: agent ? 1 : 2 + (i % 5),
      kind,
      label: agent ? `子任务 ${(i % 7) + 1}` : `${kind} ${i % 13}`,
      duration_ms: 120 + (i % 50) * 37,
      status: i % 2111 === 0 ? "failed" : "done",
    });
  }
  return list;
}

function candidate(nodes) {
  const list = [];
  nodes.forEach((node, i) => {
    if (i % 997 === 500) return; // a step dropped
    const changed = { ...node, node_id: `c-${i}` };
    if (i === 0) changed.label = "候选";
    if (node.status === "failed") changed.status = "done";
    if (i % 211 === 0) changed.duration_ms = node.duration_ms * 3;
    if (i % 307 === 0) changed.duration_ms = Math.round(node.duration_ms / 4);
    list.push(changed);
    if (i % 1499 === 700) list.push({ ...node, node_id: `c-${i}-added`, label: "重试", kind: "tool" });
  });
  return list;
}

const events = (n) =>
  Array.from({ length: n }, (_, i) => ({ sequence: i + 1, type: EVENT_TYPES[i % EVENT_TYPES.length], agent_name: `writer-${i % 7}` }));
const traceJson = (nodes) =>
  JSON.stringify({
    run: { status: "done", duration_ms: 61200, event_count: EVENTS, started_at: "2026-12-16T09:30:00.000Z" },
    nodes,
    events: events(EVENTS),
  });

const baseNodes = baseline();
const traces = {
  "0c0e-compare-base-0000000001": { json: traceJson(baseNodes) },
  "0c0e-compare-cand-0000000002": { json: traceJson(candidate(baseNodes)) },
};
const [BASE, CAND] = Object.keys(traces);
const { close: closeServer, origin } = await serveTraces(traces, (id) => traces[id].json);
const xvfb = await startXvfb();

// Navigates and waits until \`ready()\` holds and is painted: the time it took, the longest frame
// gap, and the longest after \`loaded()\` first held (the traces in, the alignment to come).
/** @param {import("selenium-webdriver").WebDriver} driver */
async function openPainted(driver, hash, ready, loaded = ready) {
  return driver.executeAsyncScript(
    `const [hash, finish] = arguments;
     ${startWatch}
     let loadedAt = Infinity;
     const stamps = [];
     const mark = (t) => { if (loadedAt === Infinity && (${loaded})()) loadedAt = t; stamps.push(t); if (window.__watch.running) requestAnimationFrame(mark); };
     requestAnimationFrame(mark);
     const t0 = performance.now();
     location.hash = hash;
     const done = (ms) => {
       const whole = __stopWatch();
       let afterLoad = 0;
       for (let i = 1; i < stamps.length; i++) if (stamps[i - 1] >= loadedAt) afterLoad = Math.max(afterLoad, stamps[i] - stamps[i - 1]);
       finish({ ms, maxGap: whole.maxGap, afterLoad });
     };
     ${whenPainted(ready)}`,
    hash,
  );
}

/** @param {import("selenium-webdriver").WebDriver} driver */
async function measure(driver) {
  await toDashboard(driver, waitFor);
  const viewer = await openPainted(driver, `#/traces/${BASE}`, `() => document.querySelector(".trace-summary") && document.querySelector(".event-line")`);
  await toDashboard(driver, waitFor);
  const compare = await openPainted(
    driver,
    `#/compare/${BASE}/${CAND}`,
    `() => document.querySelector(".compare-row")`,
    `() => document.querySelector(".compare-summary")`,
  );
  const counted = await driver.executeScript("return document.querySelector('.compare-tree .tree-count')?.textContent");
  return { viewer, compare, counted };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runs = [];
try {
  const app = await startConsole(makeHome(JSON.stringify({ server_url: origin })));
  await app.driver.manage().setTimeouts({ script: 300000 });
  try {
    for (let r = 0; r < rounds; r++) runs.push(await measure(app.driver));
  } finally {
    await app.stop();
  }
} finally {
  closeServer();
  xvfb.stop();
}

const viewerMs = median(runs.map((run) => run.viewer.ms));
const compareMs = median(runs.map((run) => run.compare.ms));
console.log(`compare view of two ${NODES}-node traces in the window, median of ${rounds} rounds`);
console.log(`trace viewer, one trace, navigation to painted:      ${viewerMs.toFixed(0)} ms`);
console.log(`compare view, both traces aligned, to painted:       ${compareMs.toFixed(0)} ms  (${(compareMs / viewerMs).toFixed(2)}× the viewer; target ≤ 2×)`);
console.log(`longest frame gap while the compare view loads:      ${median(runs.map((run) => run.compare.maxGap)).toFixed(0)} ms  (target ≤ 100 ms; while the viewer loads: ${median(runs.map((run) => run.viewer.maxGap)).toFixed(0)} ms)`);
console.log(`longest frame gap from both traces in to the rows painted (the alignment): ${median(runs.map((run) => run.compare.afterLoad)).toFixed(0)} ms`);
console.log(`differences found: ${runs[0].counted}`);
