// A console server on 127.0.0.1 that answers what a test writes: for the shapes that the
// development server, which always answers well, never sends. `answers` maps "METHOD /path" (the
// path as requested, query included) to the JSON value of a success answer; the test may change
// it at any time. The session check answers a user unless the test says otherwise; anything else
// unlisted is refused with a 404 text.
import http from "node:http";
import { listenOnLoopback } from "./console.js";

export const USER = { username: "operator", user_id: "u-0123456789" };

export async function startScriptedConsole(answers = {}) {
  const server = http.createServer((req, res) => {
    const key = `${req.method} ${req.url}`;
    const listed = { "GET /api/auth/me": USER, ...answers };
    if (!(key in listed)) {
      res.writeHead(404, { "content-type": "text/plain; charset=utf-8" });
      res.end(`no answer for ${key}`);
      return;
    }
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify(listed[key]));
  });
  const port = await listenOnLoopback(server);
  return {
    url: `http://127.0.0.1:${port}`,
    answers,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
