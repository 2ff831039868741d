// Bridge benchmarks: the page's calls through the host against the page's own fetch to the same
// loopback server, in the same web view.
//   node bench/bridge/bridge.mjs [build folder] [runs] [--against <executable>]
// Each run starts a fresh window and measures (a) a 1 KB JSON GET round trip, a 1 MB and (b) a
// 10 MB body; a size's figure is the median of the runs' ratios, with their spread. The first run
// also measures (c) 20,000 small SSE frames as fast as the server writes them, and (d) the added
// latency of relayed events at 100 events/s. `--against` measures another executable (an earlier
// build, say) in the same runs, each run alternating between the two.
import http from "node:http";
import { benchArgs } from "../lib/args.mjs";
import { startXvfb } from "../lib/xvfb.mjs";

const { count, against } = benchArgs();
const runs = Math.max(5, Number(count ?? 5));
const { binary, listenOnLoopback, makeHome, startConsole } = await import("../../e2e/lib/console.js");

const small = JSON.stringify({ items: Array.from({ length: 16 }, (_, i) => ({ id: i, name: `item-${i}-abcdefghij` })) }).slice(0, 1024);
// Long bodies as the console reads them: JSON of trace events, Chinese text among them (a body of
// one repeated letter would pack to nothing on its way to the page).
function eventsJson(bytes) {
  const events = [];
  let size = 2;
  for (let i = 0; size < bytes; i++) {
    const text = JSON.stringify({ sequence: i, type: "tool_call", agent_name: `writer-${i % 7}`, message: `写作第 ${i} 步：检索资料并整理提纲` });
    events.push(text);
    size += Buffer.byteLength(text) + 1;
  }
  return `[${events.join(",")}]`;
}
const medium = eventsJson(1024 * 1024);
const big = eventsJson(10 * 1024 * 1024);
const now = () => performance.timeOrigin + performance.now();

const server = http.createServer((req, res) => {
  const headers = { "access-control-allow-origin": "*" };
  if (req.url === "/small") {
    res.writeHead(200, { ...headers, "content-type": "application/json" });
    res.end(small);
  } else if (req.url === "/medium") {
    res.writeHead(200, { ...headers, "content-type": "text/plain" });
    res.end(medium);
  } else if (req.url === "/big") {
    res.writeHead(200, { ...headers, "content-type": "text/plain" });
    res.end(big);
  } else if (req.url === "/flood") {
    res.writeHead(200, { ...headers, "content-type": "text/event-stream" });
    let i = 0;
    const write = () => {
      while (i < 20000) {
        const ok = res.write(`data: {"i":${i++}}\n\n`);
        if (!ok) return res.once("drain", write);
      }
      res.end();
    };
    write();
  } else if (req.url === "/paced") {
    res.writeHead(200, { ...headers, "content-type": "text/event-stream" });
    let i = 0;
    const timer = setInterval(() => {
      res.write(`data: {"i":${i},"sent":${now()}}\n\n`);
      if (++i === 300) {
        clearInterval(timer);
        res.end();
      }
    }, 10);
  } else {
    res.writeHead(404, headers);
    res.end();
  }
});
const origin = `http://127.0.0.1:${await listenOnLoopback(server)}`;

const xvfb = await startXvfb();

// Runs inside the page: helpers shared by every measurement.
const prelude = `
  const origin = ${JSON.stringify(origin)};
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const p99 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.99)];
  const viaHost = (p) => vantorHost.invoke("http_request", { request: { path: p } }).then((r) => r.body.length);
  const viaFetch = (p) => fetch(origin + p).then((r) => r.text()).then((t) => t.length);
  // The page's clock is coarse (whole milliseconds), so a small round trip is timed as a mean over
  // a batch, and the figure is the median of the batch means. The two ways alternate, batch by
  // batch, so that a slow spell of the machine hits both alike.
  async function compare(p, n, batch = 1) {
    const host = [], direct = [];
    for (let i = 0; i < n; i++) {
      for (const [fn, into] of i % 2 ? [[viaFetch, direct], [viaHost, host]] : [[viaHost, host], [viaFetch, direct]]) {
        const t = performance.now();
        for (let k = 0; k < batch; k++) await fn(p);
        into.push((performance.now() - t) / batch);
      }
    }
    return { host: median(host), fetch: median(direct) };
  }
  // Counts SSE frames as they arrive through the host's relay.
  function relay(p, onFrame) {
    return new Promise(async (resolve) => {
      const id = crypto.randomUUID();
      let buffer = "";
      const offs = await Promise.all([
        vantorHost.listen("sse_chunk", (e) => {
          if (e.stream_id !== id) return;
          buffer += e.chunk;
          let at;
          while ((at = buffer.indexOf("\\n\\n")) >= 0) { onFrame(buffer.slice(0, at)); buffer = buffer.slice(at + 2); }
        }),
        vantorHost.listen("sse_end", (e) => { if (e.stream_id === id) { offs.forEach((off) => off()); resolve(); } }),
      ]);
      vantorHost.invoke("stream_request", { request: { path: p, stream_id: id } });
    });
  }
  // The same through the page's own streaming fetch.
  async function direct(p, onFrame) {
    const reader = (await fetch(origin + p)).body.pipeThrough(new TextDecoderStream()).getReader();
    let buffer = "";
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return;
      buffer += value;
      let at;
      while ((at = buffer.indexOf("\\n\\n")) >= 0) { onFrame(buffer.slice(0, at)); buffer = buffer.slice(at + 2); }
    }
  }
  async function flood(fn) {
    let frames = 0;
    const t = performance.now();
    await fn("/flood", () => frames++);
    return frames / ((performance.now() - t) / 1000);
  }
  async function paced(fn) {
    const lags = [];
    await fn("/paced", (frame) => lags.push(performance.timeOrigin + performance.now() - JSON.parse(frame.slice(6)).sent));
    return { p99: p99(lags), p50: median(lags) };
  }
`;

async function inPage(driver, body) {
  return driver.executeAsyncScript(`const done = arguments[0]; ${prelude} (async () => { ${body} })().then(done, (e) => done({ error: String(e) }));`);
}

// One run in a fresh window of `program`; the streams only when asked.
async function run(program, streams) {
  const app = await startConsole(makeHome(JSON.stringify({ server_url: origin })), { program });
  try {
    await app.driver.manage().setTimeouts({ script: 600000 });
    const r = await inPage(app.driver, `
      await compare("/small", 50); await compare("/big", 1);
      const small = await compare("/small", 25, 20);
      const medium = await compare("/medium", 15);
      const big = await compare("/big", 10);
      if (!${streams}) return { small, medium, big };
      const c = { host: await flood(relay), fetch: await flood(direct) };
      // The login screen's focused field blinks its caret, and every blink repaints the view on the
      // host's main thread, which is also the thread that hands events to the page. Measured once
      // like that and once with the page at rest, to tell the relay's own cost from the paint's.
      const caret = { host: await paced(relay), fetch: await paced(direct) };
      document.activeElement?.blur();
      await new Promise((r) => setTimeout(r, 1500));
      const d = { host: await paced(relay), fetch: await paced(direct) };
      return { small, medium, big, c, d, caret };`);
    if (r.error) throw new Error(r.error);
    return r;
  } finally {
    await app.stop();
  }
}

const programs = [["this build", binary], ...(against ? [["against", against]] : [])];
const results = new Map(programs.map(([name]) => [name, []]));
try {
  for (let i = 0; i < runs; i++) {
    for (const [name, program] of i % 2 ? [...programs].reverse() : programs) results.get(name).push(await run(program, i === 0));
  }
} finally {
  xvfb.stop();
  server.close();
}

const f = (x) => x.toFixed(2);
const middle = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sizes = [
  ["(a) 1 KB GET round trip (mean of 20)", "small", "<= 0.6"],
  ["    1 MB body", "medium", "reported"],
  ["(b) 10 MB body", "big", "<= 1.1"],
];
for (const [name, program] of programs) {
  const rs = results.get(name);
  console.log(`${name}: ${program}, ${runs} runs, each in a fresh window; ratio = http_request / the page's fetch`);
  console.log(`${"".padEnd(38)} ${"ratio".padStart(6)} ${"spread".padStart(11)} ${"http_request".padStart(13)} ${"fetch".padStart(9)}  target`);
  for (const [label, key, target] of sizes) {
    const ratios = rs.map((r) => r[key].host / r[key].fetch);
    const spread = `${f(Math.min(...ratios))}–${f(Math.max(...ratios))}`;
    const ms = (side) => `${f(middle(rs.map((r) => r[key][side])))} ms`;
    console.log(`${label.padEnd(38)} ${f(middle(ratios)).padStart(6)} ${spread.padStart(11)} ${ms("host").padStart(13)} ${ms("fetch").padStart(9)}  ${target}`);
  }
  console.log(`  10 MB ratio per run: ${rs.map((r) => f(r.big.host / r.big.fetch)).join(", ")}`);
  const r = rs[0];
  console.log(`(c) 20,000 SSE frames: relay ${r.c.host.toFixed(0)} events/s, fetch stream ${r.c.fetch.toFixed(0)} events/s, ratio ${f(r.c.host / r.c.fetch)} (target >= 0.5)`);
  for (const [label, x] of [["page at rest", r.d], ["caret blinking", r.caret]])
    console.log(`(d) 100 events/s, ${label}, p99 latency: relay ${f(x.host.p99)} ms, fetch stream ${f(x.fetch.p99)} ms, added ${f(x.host.p99 - x.fetch.p99)} ms (target <= 5); medians ${f(x.host.p50)} / ${f(x.fetch.p50)} ms`);
}
