// A loopback OpenAI-compatible models endpoint for the connectivity test: GET /v1/models answers
// 200 for its key and 401 otherwise, quoting the key it was given as real providers do.
import http from "node:http";
import { listenOnLoopback } from "./console.js";

export async function startModelsEndpoint(key) {
  // The key each request presented, in arrival order.
  const presented = [];
  const server = http.createServer((req, res) => {
    if (req.method !== "GET" || req.url !== "/v1/models") {
      res.writeHead(404).end();
      return;
    }
    const given = (req.headers.authorization ?? "").replace(/^Bearer /, "");
    presented.push(given);
    res.setHeader("content-type", "application/json");
    if (given !== key) {
      res.writeHead(401).end(JSON.stringify({ error: { message: `Incorrect API key provided: ${given}` } }));
      return;
    }
    res.end(JSON.stringify({ object: "list", data: [{ id: "e2e-model", object: "model" }] }));
  });
  const port = await listenOnLoopback(server);
  return {
    baseUrl: `http://127.0.0.1:${port}/v1`,
    presented,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
