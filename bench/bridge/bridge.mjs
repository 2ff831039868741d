// Bridge benchmarks: the page's calls through the host against the page's own fetch to the same
// loopback server, in the same web view, in one run.
//   node bench/bridge/bridge.mjs [build folder]
// (a) 1 KB JSON GET round trip, (b) 10 MB body, (c) 20,000 small SSE frames as fast as the server
// writes them, and the added latency of relayed events at 100 events/s.
import { spawn } from "node:child_process";
import http from "node:http";
import path from "node:path";

process.env.VANTOR_BUILD_DIR ??= path.resolve(process.argv[2] ?? "build/release");
const { listenOnLoopback, makeHome, startConsole } = await import("../../e2e/lib/console.js");

const small = JSON.stringify({ items: Array.from({ length: 16 }, (_, i) => ({ id: i, name: `item-${i}-abcdefghij` })) }).slice(0, 1024);
const big = "x".repeat(10 * 1024 * 1024);
const now = () => performance.timeOrigin + performance.now();

const server = http.createServer((req, res) => {
  const headers = { "access-control-allow-origin": "*" };
  if (req.url === "/small") {
    res.writeHead(200, { ...headers, "content-type": "application/json" });
    res.end(small);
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

const display = ":" + (200 + (process.pid % 50));
const xvfb = spawn("Xvfb", [display, "-screen", "0", "1920x1200x24", "-nolisten", "tcp"], { stdio: "ignore" });
process.env.DISPLAY = display;
await new Promise((r) => setTimeout(r, 1000));

// Runs inside the page: helpers shared by every measurement.
const prelude = `
  const origin = ${JSON.stringify(origin)};
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const p99 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.99)];
  const viaHost = (p) => vantorHost.invoke("http_request", { request: { path: p } }).then((r) => JSON.parse(JSON.stringify(r.body.length)));
  const viaFetch = (p) => fetch(origin + p).then((r) => r.text()).then((t) => t.length);
  // The page's clock is coarse (whole milliseconds), so a round trip is timed as a mean over a
  // batch, and the figure is the median of the batch means.
  async function roundTrips(fn, p, n, batch = 1) {
    const means = [];
    for (let i = 0; i < n; i++) {
      const t = performance.now();
      for (let k = 0; k < batch; k++) await fn(p);
      means.push((performance.now() - t) / batch);
    }
    return median(means);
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

const app = await startConsole(makeHome(JSON.stringify({ server_url: origin })));
try {
  await app.driver.manage().setTimeouts({ script: 600000 });
  const r = await inPage(app.driver, `
    await roundTrips(viaHost, "/small", 50); await roundTrips(viaFetch, "/small", 50);
    const a = { host: await roundTrips(viaHost, "/small", 25, 20), fetch: await roundTrips(viaFetch, "/small", 25, 20) };
    const b = { host: await roundTrips(viaHost, "/big", 10), fetch: await roundTrips(viaFetch, "/big", 10) };
    const c = { host: await flood(relay), fetch: await flood(direct) };
    // The login screen's focused field blinks its caret, and every blink repaints the view on the
    // host's main thread, which is also the thread that hands events to the page. Measured once
    // like that and once with the page at rest, to tell the relay's own cost from the paint's.
    const caret = { host: await paced(relay), fetch: await paced(direct) };
    document.activeElement?.blur();
    await new Promise((r) => setTimeout(r, 1500));
    const d = { host: await paced(relay), fetch: await paced(direct) };
    return { a, b, c, d, caret };`);
  if (r.error) throw new Error(r.error);
  const f = (x) => x.toFixed(2);
  console.log(`(a) 1 KB GET round trip, median of 25 means of 20: http_request ${f(r.a.host)} ms, fetch ${f(r.a.fetch)} ms, ratio ${f(r.a.host / r.a.fetch)} (target <= 1.5)`);
  console.log(`(b) 10 MB body, median of 10: http_request ${f(r.b.host)} ms, fetch ${f(r.b.fetch)} ms, ratio ${f(r.b.host / r.b.fetch)} (target <= 2)`);
  console.log(`(c) 20,000 SSE frames: relay ${r.c.host.toFixed(0)} events/s, fetch stream ${r.c.fetch.toFixed(0)} events/s, ratio ${f(r.c.host / r.c.fetch)} (target >= 0.5)`);
  for (const [name, x] of [["page at rest", r.d], ["caret blinking", r.caret]])
    console.log(`(d) 100 events/s, ${name}, p99 latency: relay ${f(x.host.p99)} ms, fetch stream ${f(x.fetch.p99)} ms, added ${f(x.host.p99 - x.fetch.p99)} ms (target <= 5); medians ${f(x.host.p50)} / ${f(x.fetch.p50)} ms`);
} finally {
  await app.stop();
  xvfb.kill();
  server.close();
}
