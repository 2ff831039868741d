// The trace viewer in the real window with a big trace (5,000 nodes, 20,000 events) against a small
// one (20 nodes, 100 events), in one run:
//   node bench/trace-window/trace_window.mjs [build folder] [rounds] [--against <executable>]
// (a) time from navigation to the painted page (summary and the last 100 event lines shown, then
// two frames), (b) the page's longest main-thread stall while it loads, and (c) while a burst of
// live events arrives and the trace is read again at its end. Stalls are long tasks where WebKit
// reports them, otherwise the longest gap between two animation frames.
// The console talks to a loopback server of this script that answers the session check and serves
// the two traces and their live streams; every other read gets a 404, which the pages tolerate.
// `--against` measures another executable (an earlier build, say) in the same run: both windows
// stay open and take the rounds in turn.
import { serveTraces } from "../lib/trace_server.mjs";
import { benchArgs } from "../lib/args.mjs";
import { startXvfb } from "../lib/xvfb.mjs";

const { count, against } = benchArgs();
const rounds = Number(count ?? 3);
const { binary, makeHome, startConsole, waitFor } = await import("../../e2e/lib/console.js");

const BURST = 2000;
const EVENT_TYPES = ["agent_start", "llm_call", "tool_call", "skill_load", "agent_end"];
const KINDS = ["agent", "llm", "tool", "skill", "todo"];

function event(sequence) {
  const type = EVENT_TYPES[sequence % EVENT_TYPES.length];
  return {
    sequence,
    type,
    agent_name: `writer-${sequence % 7}`,
    ...(type === "tool_call" ? { tool_name: "file_write" } : {}),
    ...(sequence % 97 === 0 ? { error: "模型超时：upstream timed out after 60s" } : {}),
  };
}

// One root, a sub-agent row every tenth node (the rows the call tree shows), the rest deeper.
function node(i) {
  const depth = i === 0 ? 0 : i % 10 === 0 ? 1 : 2 + (i % 2);
  const kind = i === 0 ? "run" : depth === 1 ? "agent" : KINDS[i % KINDS.length];
  return {
    node_id: `n-${i}`,
    depth,
    kind,
    label: `${kind} ${i}`,
    agent_name: `writer-${i % 7}`,
    duration_ms: 120 + (i % 50) * 37,
    status: i % 211 === 0 ? "failed" : "done",
    ...(kind === "llm" ? { model_name: "model-large-2" } : {}),
  };
}

function makeTrace(nodes, events) {
  return {
    run: { status: "running", duration_ms: null, event_count: events, started_at: "2026-12-16T09:30:00.000Z" },
    nodes: Array.from({ length: nodes }, (_, i) => node(i)),
    events: Array.from({ length: events }, (_, i) => event(i + 1)),
  };
}

const traces = {
  "0b1e-small-trace-000000000001": { nodes: 20, events: 100 },
  "0b1e-big-trace-0000000000002": { nodes: 5000, events: 20000 },
};
for (const spec of Object.values(traces)) {
  spec.loaded = JSON.stringify(makeTrace(spec.nodes, spec.events));
  const ended = makeTrace(spec.nodes, spec.events + BURST);
  ended.run = { ...ended.run, status: "done", duration_ms: 61200, event_count: spec.events + BURST };
  spec.ended = JSON.stringify(ended);
}

// Streams opened by the page are held until the script sends their burst.
const ended = new Set();
const { origin, streams, close: closeServer } = await serveTraces(traces, (id) => (ended.has(id) ? traces[id].ended : traces[id].loaded));

// Writes the burst as fast as the connection takes it, then the end of the run.
function burst(id) {
  const res = streams.get(id);
  streams.delete(id);
  const first = traces[id].events + 1;
  let i = 0;
  const write = () => {
    while (i < BURST) {
      if (!res.write(`data: ${JSON.stringify(event(first + i++))}\n\n`)) return res.once("drain", write);
    }
    ended.add(id);
    res.end(`data: {"type":"end"}\n\n`);
  };
  write();
}

const xvfb = await startXvfb();

// Runs in the page: a frame loop that records the gaps between frames, and long tasks if the
// engine reports them.
const startWatch = `
  const watch = (window.__watch = { gaps: [], long: [], running: true, last: performance.now() });
  const tick = (t) => { watch.gaps.push(t - watch.last); watch.last = t; if (watch.running) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  if (PerformanceObserver.supportedEntryTypes?.includes("longtask")) {
    watch.observer = new PerformanceObserver((list) => watch.long.push(...list.getEntries().map((e) => e.duration)));
    watch.observer.observe({ type: "longtask" });
  }
  window.__stopWatch = () => {
    watch.running = false;
    watch.observer?.disconnect();
    return { maxGap: Math.max(0, ...watch.gaps), longTasks: watch.observer ? watch.long : null };
  };
`;

/** @param {import("selenium-webdriver").WebDriver} driver */
async function toDashboard(driver) {
  await driver.executeScript("location.hash = '#/'");
  await waitFor("the dashboard", () =>
    driver.executeScript("return document.querySelector('.page-header h1')?.textContent === '监测大盘'"),
  );
}

// The window's own frame rhythm with nothing to do, as a floor for the stalls measured below.
/** @param {import("selenium-webdriver").WebDriver} driver */
const idleFrames = (driver) =>
  driver.executeAsyncScript(
    `const done = arguments[0];
     const gaps = [];
     let last = performance.now();
     const t0 = last;
     const tick = (t) => {
       gaps.push(t - last);
       last = t;
       if (t - t0 < 1000) return requestAnimationFrame(tick);
       gaps.sort((a, b) => a - b);
       done({ maxGap: gaps.at(-1), medianGap: gaps[Math.floor(gaps.length / 2)] });
     };
     requestAnimationFrame(tick);`,
  );

/**
 * @param {import("selenium-webdriver").WebDriver} driver
 * @param {string} id
 */
async function measure(driver, id) {
  ended.delete(id);
  await toDashboard(driver);
  const idle = await idleFrames(driver);
  const load = await driver.executeAsyncScript(
    `const [hash, done] = arguments;
     ${startWatch}
     const t0 = performance.now();
     location.hash = hash;
     const ready = () => document.querySelector(".trace-summary") && document.querySelectorAll(".event-line").length >= 100;
     const check = () => {
       if (!ready()) return requestAnimationFrame(check);
       requestAnimationFrame(() => requestAnimationFrame(() => done({ ms: performance.now() - t0, ...__stopWatch() })));
     };
     requestAnimationFrame(check);`,
    `#/traces/${id}`,
  );
  await waitFor("the live stream", () => streams.has(id) && driver.executeScript("return !!document.querySelector('.streaming-badge')"));
  await driver.executeScript(startWatch);
  const t0 = performance.now();
  burst(id);
  const live = await driver.executeAsyncScript(
    `const [total, done] = arguments;
     const finished = () => !document.querySelector(".streaming-badge") &&
       document.querySelector(".trace-summary .session-status")?.textContent === "done" &&
       [...document.querySelectorAll(".trace-section .section-title")].some((h) => h.textContent === "事件流（" + total + "）");
     const check = () => (finished() ? requestAnimationFrame(() => requestAnimationFrame(() => done(__stopWatch()))) : requestAnimationFrame(check));
     requestAnimationFrame(check);`,
    traces[id].events + BURST,
  );
  return { idle, load, live: { ...live, ms: performance.now() - t0 } };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const programs = [["this build", binary], ...(against ? [["against", against]] : [])];
const apps = [];
/** @type {Map<string, { small: any[], big: any[] }>} */
const results = new Map(programs.map(([name]) => [name, { small: [], big: [] }]));
try {
  for (const [, program] of programs) apps.push(await startConsole(makeHome(JSON.stringify({ server_url: origin })), { program }));
  const [small, big] = Object.keys(traces);
  for (let r = 0; r < rounds; r++) {
    for (const i of r % 2 ? [...programs.keys()].reverse() : programs.keys()) {
      const into = results.get(programs[i][0]);
      into.small.push(await measure(apps[i].driver, small));
      into.big.push(await measure(apps[i].driver, big));
    }
  }
} finally {
  for (const app of apps) await app.stop();
  xvfb.stop();
  closeServer();
}

const figure = (runs, pick) => median(runs.map(pick));
const longest = (runs, phase) =>
  runs[0][phase].longTasks === null ? "not reported by WebKit" : `${figure(runs, (r) => Math.max(0, ...r[phase].longTasks)).toFixed(0)} ms`;
/** @type {[string, (r: any) => number][]} */
const rows = [
  ["idle window: median frame gap (ms)", (r) => r.idle.medianGap],
  ["idle window: longest frame gap (ms)", (r) => r.idle.maxGap],
  ["navigation → painted page (ms)", (r) => r.load.ms],
  ["longest frame gap while loading (ms)", (r) => r.load.maxGap],
  [`${BURST} live events + re-read at end (ms)`, (r) => r.live.ms],
  ["longest frame gap during the burst (ms)", (r) => r.live.maxGap],
];
for (const [name, program] of programs) {
  const { small, big } = results.get(name);
  console.log(`${name}: ${program}`);
  console.log(`trace viewer in the window, median of ${rounds} rounds`);
  console.log(`${"".padEnd(42)} ${"20 n / 100 ev".padStart(14)} ${"5000 n / 20000 ev".padStart(18)} ${"ratio".padStart(7)}`);
  for (const [label, pick] of rows) {
    const s = figure(small, pick);
    const b = figure(big, pick);
    console.log(`${label.padEnd(42)} ${s.toFixed(0).padStart(14)} ${b.toFixed(0).padStart(18)} ${(b / s).toFixed(1).padStart(6)}×`);
  }
  for (const [size, runs] of Object.entries({ small, big }))
    console.log(`${size} per round: load ${runs.map((r) => r.load.ms.toFixed(0)).join(", ")} ms; burst ${runs.map((r) => r.live.ms.toFixed(0)).join(", ")} ms`);
  console.log(`long tasks: loading small ${longest(small, "load")}, big ${longest(big, "load")}`);
  console.log(`long tasks: burst small ${longest(small, "live")}, big ${longest(big, "live")}`);
}
