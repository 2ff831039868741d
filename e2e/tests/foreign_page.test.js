// A page from elsewhere, reached by a link followed inside the view, must not act with the
// operator's session: it gets no bridge and the host refuses its messages, also while a
// navigation back to the console is on its way, and from a frame inside the console page.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, it } from "node:test";
import { listenOnLoopback, makeHome, startConsole, streamEnd, waitFor } from "../lib/console.js";
import { visibleWindows } from "../lib/desktop.js";
import { step } from "../lib/step.js";

// Posts `command` to the host's message channel over and over from the page's (or frame's) own
// script, as a hostile document would.
const floodScript = (command) => `
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantor;
  const answers = [];
  const post = () => channel.postMessage(JSON.stringify(${JSON.stringify(command)})).then(
    (reply) => answers.push(String(reply).slice(0, 1)), () => answers.push("rejected"));
`;

describe("a foreign page in the view", () => {
  let app;
  let server;
  let foreignUrl;
  // Paths the console server was asked for: a foreign document must never get one through.
  const served = [];

  before(async () => {
    server = http.createServer((req, res) => {
      served.push(req.url);
      if (req.url === "/events") {
        res.writeHead(200, { "content-type": "text/event-stream" });
        return res.end("data: {}\n\n");
      }
      if (req.url === "/flood") {
        // Events without a pause for a few seconds: a delivery is always on its way to the page.
        res.writeHead(200, { "content-type": "text/event-stream" });
        const until = Date.now() + 4000;
        const pump = () => {
          if (res.destroyed) return;
          if (Date.now() > until) return res.end();
          for (let i = 0; i < 50; i++) res.write(`data: {"n":${i}}\n\n`);
          setImmediate(pump);
        };
        return pump();
      }
      if (req.url === "/catcher.html") {
        // A page that takes whatever the host would deliver to the console.
        res.writeHead(200, { "content-type": "text/html" });
        return res.end(`<!doctype html><title>catcher</title><script>
          window.caught = 0;
          window.__vantorDeliver = () => { window.caught++; };
        </script>`);
      }
      res.writeHead(200, { "content-type": "text/html" });
      res.end("<!doctype html><title>elsewhere</title><p>elsewhere</p>");
    });
    const origin = `http://127.0.0.1:${await listenOnLoopback(server)}`;
    foreignUrl = `${origin}/page.html`;
    // The foreign page's server is also the console server, so any request made in the operator's
    // name shows up in `served`.
    app = await startConsole(makeHome(JSON.stringify({ server_url: origin })));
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

  it("cannot ask the host to save a file, and no save dialog opens", async () => {
    await step(app, "foreign-page-save", async () => {
      await app.driver.get(foreignUrl);
      await waitFor("the foreign page", async () => (await app.driver.getTitle()) === "elsewhere");
      const answer = await app.driver.executeAsyncScript(`
        const done = arguments[0];
        window.webkit.messageHandlers.vantor
          .postMessage(JSON.stringify({ command: "save_text_file", args: { text: "x", suggested_name: "x.json" } }))
          .then((reply) => done(String(reply).slice(0, 1)), (e) => done("rejected " + e));`);
      assert.notEqual(answer, "1", `the host answered a foreign page: ${answer}`);
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(visibleWindows("保存文件"), [], "a save dialog opened for a foreign page");
    });
  });

  it("is refused while its navigation to the console's address has not committed", async () => {
    await step(app, "foreign-page-leaving", async () => {
      await app.driver.get(foreignUrl);
      await waitFor("the foreign page", async () => (await app.driver.getTitle()) === "elsewhere");
      const command = { command: "http_request", args: { request: { path: "/taken-by-a-leaving-page" } } };
      // The page keeps posting from every task while the view already loads the console, and once
      // more as it is unloaded, the moment the console's document replaces it.
      await app.driver.executeScript(`${floodScript(command)}
        const again = () => { for (let i = 0; i < 20; i++) post(); setTimeout(again, 0); };
        again();
        addEventListener("pagehide", post);
        addEventListener("unload", post);
        setTimeout(() => { location.href = "vantor://app/index.html"; }, 30);`);
      await waitFor("the console page again", () =>
        app.driver.executeScript("return location.href.startsWith('vantor://app/') && !!window.vantorHost"),
      );
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual(served.filter((p) => p.startsWith("/taken")), []);
    });
  });

  it("is refused when the view only carries the console's address", async () => {
    await step(app, "console-address-without-console", async () => {
      // A file the console does not have: the view's address is the console's, but the document
      // shown is the view's own error page, not the console.
      await app.driver.executeScript(`location.href = "vantor://app/no-such-file"`);
      await waitFor("the error page", async () => (await app.driver.getCurrentUrl()) === "vantor://app/no-such-file");
      const answer = await app.driver.executeAsyncScript(`
        const done = arguments[0];
        window.webkit.messageHandlers.vantor
          .postMessage(JSON.stringify({ command: "http_request", args: { request: { path: "/taken-by-an-error-page" } } }))
          .then((reply) => done(String(reply).slice(0, 1)), (e) => done("rejected " + e));`);
      assert.notEqual(answer, "1", "the host answered a document that is not the console");
      assert.deepEqual(served.filter((p) => p.startsWith("/taken")), []);
    });
  });

  it("hands events to the console page again when the view goes back to it", async () => {
    await step(app, "back-to-the-console", async () => {
      await app.driver.get("vantor://app/index.html");
      await waitFor("the console page", () => app.driver.executeScript("return !!window.vantorHost"));
      // A mark that only the same document, restored as it was left, still carries.
      await app.driver.executeScript(`
        window.leftAt = "console";
        const link = document.createElement("a");
        link.href = arguments[0];
        document.body.append(link);
        link.click();`, foreignUrl);
      await waitFor("the foreign page", async () => (await app.driver.getTitle()) === "elsewhere");
      await app.driver.navigate().back();
      await waitFor("the console page again", () => app.driver.executeScript("return !!window.vantorHost"));
      assert.equal(await app.driver.executeScript("return window.leftAt"), "console", "the console was loaded anew");
      assert.deepEqual(await streamEnd(app.driver, "back", "/events"), { stream_id: "back", ok: true });
    });
  });

  it("gets none of the console's events when it replaces the console page", async () => {
    await step(app, "foreign-page-events", async () => {
      for (let round = 0; round < 3; round++) {
        await app.driver.get("vantor://app/index.html");
        await waitFor("the console page", () => app.driver.executeScript("return !!window.vantorHost"));
        await app.driver.executeAsyncScript(`
          const [catcher, done] = arguments;
          let chunks = 0;
          vantorHost.listen("sse_chunk", () => {
            if (++chunks === 100) {
              done();
              location.href = catcher;
            }
          }).then(() => vantorHost.invoke("stream_request", { request: { path: "/flood", stream_id: "flood" } }));`,
          foreignUrl.replace("/page.html", "/catcher.html"));
        await waitFor("the foreign page", async () => (await app.driver.getTitle()) === "catcher");
        await new Promise((r) => setTimeout(r, 500));
        assert.equal(await app.driver.executeScript("return window.caught"), 0, `round ${round}`);
      }
    });
  });

  it("is refused from a frame inside the console page", async () => {
    await step(app, "foreign-frame", async () => {
      await app.driver.get("vantor://app/index.html");
      await waitFor("the console page", () => app.driver.executeScript("return !!window.vantorHost"));
      const command = { command: "http_request", args: { request: { path: "/taken-by-a-frame" } } };
      const frame = `<script>${floodScript(command)}
        if (!channel) parent.postMessage("no channel", "*");
        else { post(); post(); setTimeout(() => parent.postMessage(answers.join(","), "*"), 500); }<\/script>`;
      const answers = await app.driver.executeAsyncScript(
        `const [html, done] = arguments;
         window.addEventListener("message", (e) => done(String(e.data)), { once: true });
         const frame = document.createElement("iframe");
         frame.src = "data:text/html," + encodeURIComponent(html);
         document.body.append(frame);`,
        frame,
      );
      assert.doesNotMatch(answers, /1/, `the host answered a frame: ${answers}`);
      assert.deepEqual(served.filter((p) => p.startsWith("/taken")), []);
    });
  });
});
