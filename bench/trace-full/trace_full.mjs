// The whole trace in the real window: a trace of 30,000 nodes and 100,000 events against one of
// 20 nodes and 100 events, in one run:
//   node bench/trace-full/trace_full.mjs [build folder] [rounds]
// Per round, in one console: (a) navigation to the painted page, beside the page's own fetch and
// JSON.parse of the same trace from the same server, (b) expanding the whole call tree
// (the toggle, then "全部展开", until every row is counted and two frames are drawn), (c) the
// longest gap between two frames while the full tree is scrolled from top to bottom, and (d) the
// longest gap while 1,000 live events a second arrive for 10 s into the list of every event. Then,
// in a fresh console per trace and round, (e) the web process's memory (PSS from /proc) 10 s after
// the trace is shown, against the same console after 10 s at rest on the dashboard.
// The console talks to a loopback server of this script that answers the session check and serves
// the two traces and their live streams; every other read gets a 404, which the pages tolerate.
import { readFileSync } from "node:fs";
import path from "node:path";
import { startWatch, toDashboard, whenPainted } from "../lib/frames.mjs";
import { serveTraces } from "../lib/trace_server.mjs";
import { startXvfb } from "../lib/xvfb.mjs";

process.env.VANTOR_BUILD_DIR ??= path.resolve(process.argv[2] ?? "build/release");
const rounds = Number(process.argv[3] ?? 3);
const { makeHome, processesOf, startConsole, waitFor } = await import("../../e2e/lib/console.js");

const LIVE_SECONDS = 10;
const LIVE_PER_SECOND = 1000;
// Chunks a second: a busy run's stream delivers its events in bursts, not one by one.
const LIVE_CHUNKS = 50;
const SCROLL_FRAMES = 240;
const EVENT_TYPES = ["agent_start", "llm_call", "tool_call", "skill_load", "agent_end"];
const KINDS = ["llm", "tool", "skill", "todo"];

function event(sequence) {
  const type = EVENT_TYPES[sequence % EVENT_TYPES.length];
  return {
    sequence,
    type,
    agent_name: `writer-${sequence % 7}`,
    ...(type === "tool_call" ? { tool_name: ["file_write", "web_search", "read_file"][sequence % 3] } : {}),
    ...(sequence % 97 === 0 ? { error: "模型超时：upstream timed out after 60s" } : {}),
  };
}

// A run (depth 0) calling sub-agents (depth 1), each with a call tree of its own five levels
// deep: the top-level view shows the run and its agents, the whole tree every call.
function nodes(count) {
  const agents = Math.max(1, Math.round(count / 500));
  const perAgent = Math.floor((count - 1) / agents);
  const list = [{ node_id: "n-0", depth: 0, kind: "run", label: "写作任务", duration_ms: 61200, status: "failed" }];
  for (let i = 1; i < count; i++) {
    const inAgent = (i - 1) % perAgent;
    const agent = inAgent === 0 || i > agents * perAgent;
    const depth = agent ? 1 : 2 + (inAgent % 5);
    const kind = agent ? "agent" : KINDS[i % KINDS.length];
    list.push({
      node_id: `n-${i}`,
      depth,
      kind,
      label: agent ? `子任务 ${i}` : `${kind} ${i}`,
      agent_name: `writer-${i % 7}`,
      ...(kind === "tool" ? { tool_name: "file_write" } : {}),
      ...(kind === "llm" ? { model_name: "model-large-2" } : {}),
      duration_ms: 120 + (i % 50) * 37,
      status: i % 2111 === 0 ? "failed" : "done",
    });
  }
  return list;
}

const traces = {
  "0b1e-small-trace-000000000001": { nodes: 20, events: 100 },
  "0b1e-whole-trace-00000000002": { nodes: 30_000, events: 100_000 },
};
for (const spec of Object.values(traces)) {
  spec.json = JSON.stringify({
    run: { status: "running", duration_ms: null, event_count: spec.events, started_at: "2026-12-16T09:30:00.000Z" },
    nodes: nodes(spec.nodes),
    events: Array.from({ length: spec.events }, (_, i) => event(i + 1)),
  });
}

// Streams opened by the page are held until the script sends their events.
const { origin, streams, close: closeServer } = await serveTraces(traces, (id) => traces[id].json);

// Sends LIVE_PER_SECOND events a second for LIVE_SECONDS, in LIVE_CHUNKS chunks a second, on a
// clock of its own so that a slow chunk does not thin out the rest.
function sendLive(id) {
  const res = streams.get(id);
  let next = traces[id].events + 1;
  const perChunk = LIVE_PER_SECOND / LIVE_CHUNKS;
  const chunks = LIVE_SECONDS * LIVE_CHUNKS;
  const t0 = performance.now();
  return new Promise((resolve) => {
    let sent = 0;
    const tick = () => {
      const due = Math.min(chunks, Math.floor(((performance.now() - t0) / 1000) * LIVE_CHUNKS) + 1);
      for (; sent < due; sent++) {
        let chunk = "";
        for (let i = 0; i < perChunk; i++) chunk += `data: ${JSON.stringify(event(next++))}\n\n`;
        res.write(chunk);
      }
      if (sent < chunks) setTimeout(tick, 1000 / LIVE_CHUNKS / 2);
      else resolve(next - traces[id].events - 1);
    };
    tick();
  });
}

const xvfb = await startXvfb();

const clickButton = (text) =>
  `[...document.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(${JSON.stringify(text)})).click();`;

async function openTrace(driver, id) {
  const shownEvents = Math.min(100, traces[id].events);
  return driver.executeAsyncScript(
    `const [hash, lines, done] = arguments;
     const t0 = performance.now();
     location.hash = hash;
     ${whenPainted(`() => document.querySelector(".trace-summary") && document.querySelectorAll(".event-line").length >= lines`)}`,
    `#/traces/${id}`,
    shownEvents,
  );
}

// What the web view itself takes to bring the trace's JSON into the page: its own fetch of the
// same answer from the same server, and JSON.parse of it.
async function ownFetch(driver, id) {
  return driver.executeAsyncScript(
    `const [address, done] = arguments;
     const t0 = performance.now();
     fetch(address, { cache: "no-store" }).then((r) => r.text()).then((text) => done(JSON.parse(text) && performance.now() - t0));`,
    `${origin}/vantor-api/api/traces/${id}`,
  );
}

async function measure(driver, id) {
  const spec = traces[id];
  await toDashboard(driver, waitFor);
  const fetched = await ownFetch(driver, id);
  const painted = await openTrace(driver, id);
  await waitFor("the live stream", () => streams.has(id));

  // The whole tree, opened and then expanded to every row.
  const opened = await driver.executeAsyncScript(
    `const done = arguments[0];
     const t0 = performance.now();
     ${clickButton("展开完整调用树")}
     ${whenPainted(`() => document.querySelector(".tree-count")`)}`,
  );
  const expanded = await driver.executeAsyncScript(
    `const [total, done] = arguments;
     const t0 = performance.now();
     ${clickButton("全部展开")}
     ${whenPainted(`() => document.querySelector(".tree-count")?.textContent === total + " 行可见"`)}`,
    spec.nodes,
  );

  // Scrolled from top to bottom in even steps, one a frame.
  const scrolled = await driver.executeAsyncScript(
    `const [frames, done] = arguments;
     const list = document.querySelector(".full-tree-list");
     const step = Math.max(1, (list.scrollHeight - list.clientHeight) / frames);
     ${startWatch}
     let i = 0;
     let rows = 0;
     const move = () => {
       list.scrollTop = Math.min(list.scrollHeight, step * ++i);
       rows = Math.max(rows, list.querySelectorAll(".tree-row").length);
       if (i < frames) return requestAnimationFrame(move);
       requestAnimationFrame(() => done({ ...__stopWatch(), rows, bottom: list.querySelector(".tree-row:last-child")?.dataset.nodeId }));
     };
     requestAnimationFrame(move);`,
    SCROLL_FRAMES,
  );

  // Every event shown, following the stream while 1,000 events a second arrive.
  await driver.executeScript(clickButton("显示全部事件"));
  await waitFor("every event", () => driver.executeScript("return !!document.querySelector('.all-events-list')"));
  await driver.executeScript(startWatch);
  const sent = await sendLive(id);
  const live = await driver.executeScript("return __stopWatch()");
  const total = spec.events + sent;
  const arrived = await waitFor(
    "the live events",
    () => driver.executeScript("return document.querySelector('.type-chip .chip-count')?.textContent === arguments[0]", String(total)),
    30000,
  ).then(() => true, () => false);
  await toDashboard(driver, waitFor);
  return { fetched, painted, opened, expanded, scrolled, live: { ...live, arrived } };
}

// The web process of the console started for `group` (the driver's process group).
function webProcess(group) {
  const web = processesOf(group).find((p) => p.name.startsWith("WebKitWebProces"));
  if (!web) throw new Error("no web process found");
  return Number(web.pid);
}

const pssMiB = (pid) => Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]) / 1024;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A fresh console: its web process at rest on the dashboard, then with the trace shown.
async function memory(id) {
  const app = await startConsole(makeHome(JSON.stringify({ server_url: origin })));
  await app.driver.manage().setTimeouts({ script: 300000 });
  try {
    await toDashboard(app.driver, waitFor);
    const pid = webProcess(app.group);
    // Start-up and loading leave garbage that the engine lets go of in its own time: each figure
    // is the last of ten readings a second apart.
    const settle = async () => {
      const readings = [];
      for (let s = 0; s < 10; s++) {
        await sleep(1000);
        readings.push(pssMiB(pid));
      }
      return readings;
    };
    const atRest = (await settle()).at(-1);
    await openTrace(app.driver, id);
    const shown = await settle();
    return { atRest, peak: Math.max(...shown), shown: shown.at(-1) };
  } finally {
    await app.stop();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { small: [], big: [] };
const memories = { small: [], big: [] };
try {
  const [small, big] = Object.keys(traces);
  const app = await startConsole(makeHome(JSON.stringify({ server_url: origin })));
  // A busy machine draws its frames slowly; the measurements wait for them rather than fail.
  await app.driver.manage().setTimeouts({ script: 300000 });
  try {
    for (let r = 0; r < rounds; r++) {
      results.small.push(await measure(app.driver, small));
      results.big.push(await measure(app.driver, big));
    }
  } finally {
    await app.stop();
  }
  for (let r = 0; r < rounds; r++) {
    memories.small.push(await memory(small));
    memories.big.push(await memory(big));
  }
} finally {
  xvfb.stop();
  closeServer();
}

// Loading the large trace puts some 100 MB of fresh memory to use in the host and the web
// process (its text as bytes and as a string, then its objects); what a first touch of fresh
// memory costs on this machine bounds that part of the figure.
function freshMemoryCost() {
  const block = Buffer.allocUnsafeSlow(100 << 20);
  let t0 = performance.now();
  block.fill(1);
  const first = performance.now() - t0;
  t0 = performance.now();
  block.fill(2);
  return { first, again: performance.now() - t0 };
}

const [smallSpec, bigSpec] = Object.values(traces);
const figure = (runs, pick) => median(runs.map(pick));
/** @type {[string, (r: any) => number][]} */
const rows = [
  ["the page's own fetch + JSON.parse of the trace (ms)", (r) => r.fetched],
  ["navigation → painted page (ms)", (r) => r.painted],
  ["full tree toggle → painted (ms)", (r) => r.opened],
  ["expand all → painted (ms)", (r) => r.expanded],
  [`longest frame gap, scrolling the tree (ms)`, (r) => r.scrolled.maxGap],
  [`longest frame gap, ${LIVE_PER_SECOND} live ev/s for ${LIVE_SECONDS} s (ms)`, (r) => r.live.maxGap],
];
const fresh = freshMemoryCost();
console.log(`whole trace in the window, median of ${rounds} rounds`);
console.log(`this machine: 100 MB of fresh memory written in ${fresh.first.toFixed(0)} ms, written again in ${fresh.again.toFixed(0)} ms`);
console.log(`${"".padEnd(52)} ${"20 n / 100 ev".padStart(14)} ${"30000 n / 100000 ev".padStart(20)} ${"ratio".padStart(7)}`);
for (const [label, pick] of rows) {
  const s = figure(results.small, pick);
  const b = figure(results.big, pick);
  console.log(`${label.padEnd(52)} ${s.toFixed(0).padStart(14)} ${b.toFixed(0).padStart(20)} ${(b / s).toFixed(1).padStart(6)}×`);
}
for (const [size, runs] of Object.entries(results)) {
  console.log(
    `${size} per round: painted ${runs.map((r) => r.painted.toFixed(0)).join(", ")} ms; expand all ${runs.map((r) => r.expanded.toFixed(0)).join(", ")} ms; ` +
      `scroll gaps ${runs.map((r) => r.scrolled.maxGap.toFixed(0)).join(", ")} ms (at most ${Math.max(...runs.map((r) => r.scrolled.rows))} rows in the page); ` +
      `live gaps ${runs.map((r) => r.live.maxGap.toFixed(0)).join(", ")} ms; every live event shown: ${runs.every((r) => r.live.arrived)}`,
  );
}
const growth = (list) => median(list.map((m) => m.shown - m.atRest));
const smallGrowth = growth(memories.small);
const bigGrowth = growth(memories.big);
const jsonMiB = (spec) => Buffer.byteLength(spec.json) / 1024 / 1024;
const readings = (list) => list.map((m) => `${m.atRest.toFixed(0)}→${m.shown.toFixed(0)} (peak ${m.peak.toFixed(0)})`).join(", ");
console.log(`web process PSS (MiB), at rest → 10 s after the trace is shown: small ${readings(memories.small)}; big ${readings(memories.big)}`);
console.log(
  `trace JSON: small ${jsonMiB(smallSpec).toFixed(2)} MiB, big ${jsonMiB(bigSpec).toFixed(1)} MiB; ` +
    `growth over the small trace's: ${(bigGrowth - smallGrowth).toFixed(0)} MiB = ${((bigGrowth - smallGrowth) / jsonMiB(bigSpec)).toFixed(1)}× the big trace's JSON`,
);
