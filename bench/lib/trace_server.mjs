// The loopback server the trace benchmarks point the console at: it answers the session check,
// serves each trace of `traces` (id → the JSON text `json(id)` gives) and holds its live stream
// open in `streams` until the benchmark writes to it; every other read gets a 404, which the pages
// tolerate.
import http from "node:http";

export async function serveTraces(traces, json) {
  const streams = new Map();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    if (url.pathname === "/api/auth/me") {
      res.writeHead(200, { "content-type": "application/json" });
      return res.end(JSON.stringify({ username: "bench", user_id: "bench-0000-0000" }));
    }
    const match = /^\/vantor-api\/api\/traces\/([^/]+)(\/stream)?$/.exec(url.pathname);
    const id = match?.[1];
    if (!id || !traces[id]) {
      res.writeHead(404);
      return res.end();
    }
    if (match[2]) {
      res.writeHead(200, { "content-type": "text/event-stream" });
      res.flushHeaders();
      streams.set(id, res);
      res.on("close", () => streams.get(id) === res && streams.delete(id));
      return;
    }
    // Open to the page's own fetch, which the benchmarks time as a reference.
    res.writeHead(200, { "content-type": "application/json", "access-control-allow-origin": "*" });
    res.end(json(id));
  });
  // Imported here, after the benchmark has set the build folder the e2e helpers read at load.
  const { listenOnLoopback } = await import("../../e2e/lib/console.js");
  const port = await listenOnLoopback(server);
  return {
    origin: `http://127.0.0.1:${port}`,
    streams,
    close() {
      server.closeAllConnections();
      server.close();
    },
  };
}
