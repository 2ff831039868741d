// A page from elsewhere, reached by a link followed inside the view, must not act with the
// operator's session: it gets no bridge and the host refuses its messages.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, it } from "node:test";
import { makeHome, startConsole, waitFor } from "../lib/console.js";
import { step } from "../lib/step.js";

describe("a foreign page in the view", () => {
  let app;
  let server;
  let foreignUrl;

  before(async () => {
    server = http.createServer((req, res) => {
      res.writeHead(200, { "content-type": "text/html" });
      res.end("<!doctype html><title>elsewhere</title><p>elsewhere</p>");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    foreignUrl = `http://127.0.0.1:${server.address().port}/page.html`;
    app = await startConsole(makeHome());
  });
  after(() => {
    app?.kill();
    server?.close();
  });

  it("has no vantorHost and its direct messages are refused", async () => {
    await step(app, "foreign-page", async () => {
      await app.driver.get(foreignUrl);
      // The load can be reported done before the new document is the current one.
      await waitFor("the foreign page", async () => (await app.driver.getTitle()) === "elsewhere");
      assert.equal(await app.driver.executeScript("return typeof window.vantorHost"), "undefined");
      const answer = await app.driver.executeAsyncScript(`
        const done = arguments[0];
        const channel = window.webkit?.messageHandlers?.vantor;
        if (!channel) return done("no channel");
        channel.postMessage(JSON.stringify({ command: "get_server_url", args: {} })).then(done, (e) => done("rejected " + e));`);
      assert.notEqual(answer.slice(0, 1), "1", `the host answered a foreign page: ${answer}`);
    });
  });
});
