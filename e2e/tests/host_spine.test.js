// The executable itself: its window, the embedded page, the page bridge and the settings file.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import { after, before, describe, it } from "node:test";
import {
  hasGraphicsDevice,
  invoke,
  listenOnLoopback,
  makeHome,
  processesOf,
  screenshot,
  settingsFile,
  startConsole,
  streamEnd,
  waitFor,
} from "../lib/console.js";
import { untilWindow } from "../lib/desktop.js";
import { step } from "../lib/step.js";

describe("first start without a settings file", () => {
  let app;
  const home = makeHome();

  before(async () => {
    app = await startConsole(home);
  });
  after(() => app?.kill());

  it("shows the embedded console in a 1440 × 900 window", async () => {
    await step(app, "embedded-page", async () => {
      assert.equal(await app.driver.getTitle(), "塔霖");
      const origin = await app.driver.executeScript("return location.origin + location.pathname");
      assert.equal(origin, "vantor://app/index.html");
      assert.equal(await app.driver.executeScript("return document.documentElement.lang"), "zh-CN");
      const { width, height } = await app.driver.manage().window().getRect();
      assert.deepEqual({ width, height }, { width: 1440, height: 900 });
      await screenshot(app.driver, "first-start");
    });
  });

  it("carries its icon, and its web engine draws without compositing where there is no graphics device", async () => {
    await step(app, "icon-and-drawing", async () => {
      // Both are set off the start-up path: the icon once the window shows, the drawing mode
      // before the engine starts.
      const window = await untilWindow("^塔霖$");
      const icon = await waitFor("the window's icon", () =>
        execFileSync("xprop", ["-id", window, "-len", "8", "_NET_WM_ICON"], { encoding: "utf8" }).match(/Icon \((\d+) x (\d+)\)/),
      );
      assert.deepEqual(icon.slice(1), ["256", "256"]);

      const web = processesOf(app.group).find((p) => p.name.startsWith("WebKitWebProces"));
      assert.ok(web, "no web process in the console's process group");
      const environment = readFileSync(`/proc/${web.pid}/environ`, "utf8").split("\0");
      assert.equal(environment.includes("WEBKIT_DISABLE_COMPOSITING_MODE=1"), !hasGraphicsDevice());
    });
  });

  it("cannot be made smaller than 1024 × 700", async () => {
    await step(app, "minimum-size", async () => {
      await app.driver.manage().window().setRect({ width: 600, height: 400 });
      const { width, height } = await app.driver.manage().window().getRect();
      assert.ok(width >= 1024 && height >= 700, `window became ${width} × ${height}`);
      await app.driver.manage().window().setRect({ width: 1440, height: 900 });
    });
  });

  it("answers commands and refuses unknown or mistyped ones", async () => {
    await step(app, "commands", async () => {
      const address = await invoke(app.driver, "get_server_url");
      assert.equal(address.ok, true);
      assert.match(address.value, /^https:\/\/[^/]+$/);

      const unknown = await invoke(app.driver, "read_file", { path: "/etc/passwd" });
      assert.deepEqual([unknown.ok, unknown.type], [false, "string"]);
      assert.match(unknown.error, /read_file/);

      const mistyped = await invoke(app.driver, "set_server_url", { url: 42 });
      assert.equal(mistyped.ok, false);
      assert.match(mistyped.error, /url/);
    });
  });

  it("runs in a secure context", async () => {
    const uuid = await app.driver.executeScript("return crypto.randomUUID()");
    assert.match(uuid, /^[0-9a-f-]{36}$/);
  });

  it("leaves an empty settings object when the window is closed", async () => {
    assert.equal(existsSync(settingsFile(home)), false, "nothing is written before exit");
    await app.stop();
    const text = await waitFor("settings.json", () => existsSync(settingsFile(home)) && readFileSync(settingsFile(home), "utf8"));
    assert.equal(text, "{}");
  });
});

// Response bodies whose text the page must receive exactly as the UTF-8 decoding of web pages
// gives it, also when the host hands them over by address (long bodies). A long variant is the
// case's bytes, a stretch of mixed text, and the bytes again.
const shortBodies = {
  empty: Buffer.alloc(0),
  ascii: Buffer.from('{"hello": "world"}\n\ttabs and \\ quotes "'),
  "multi-byte": Buffer.from("塔霖 ü € 😀"),
  invalid: Buffer.from([0xff, 0x41, 0xc3, 0x28, 0xe2, 0x82, 0x41, 0xed, 0xa0, 0x80, 0xf4, 0x90, 0x80, 0x80, 0xc0, 0xaf, 0xe6, 0x95]),
  "line separators": Buffer.from("a\u2028b\u2029c"),
  NUL: Buffer.from("\0a\0b\0"),
  "byte order mark": Buffer.from("\ufeff{}\ufeff"),
};
const filler = Buffer.from("塔x".repeat(17000));
const bodies = {
  ...shortBodies,
  ...Object.fromEntries(Object.entries(shortBodies).map(([name, bytes]) => [`long ${name}`, Buffer.concat([bytes, filler, bytes])])),
  "10 MB": Buffer.concat(Array.from({ length: 40 }, (_, i) => Buffer.concat([Buffer.alloc(262100, 97 + (i % 26)), shortBodies.invalid, shortBodies["multi-byte"]]))),
};
const digest = (text) => createHash("sha256").update(Buffer.from(text, "utf16le")).digest("hex");

describe("a stored address and the bridges", () => {
  let app;
  let server;
  let port;

  before(async () => {
    // A small console server: a JSON answer and an event stream of three frames.
    server = http.createServer((req, res) => {
      const body = req.url.startsWith("/body/") && bodies[decodeURIComponent(req.url.slice(6))];
      if (body) {
        res.writeHead(207, { "content-type": "text/plain; charset=latin1", "x-length": String(body.length) });
        res.end(body);
      } else if (req.url === "/echo") {
        res.writeHead(200, { "content-type": "application/json" });
        req.pipe(res);
      } else if (req.url === "/hello") {
        res.writeHead(200, { "content-type": "application/json", "x-seen-method": req.method });
        res.end(JSON.stringify({ hello: "世界" }));
      } else if (req.url === "/events") {
        res.writeHead(200, { "content-type": "text/event-stream" });
        let n = 0;
        const timer = setInterval(() => {
          res.write(`data: {"n":${n}}\n\n`);
          if (++n === 3) {
            clearInterval(timer);
            res.end();
          }
        }, 20);
      } else {
        res.writeHead(404);
        res.end("not found");
      }
    });
    port = await listenOnLoopback(server);
    app = await startConsole(makeHome(`{"server_url": "  http://127.0.0.1:${port}///  ", "keep": 1}`));
  });
  after(() => {
    app?.kill();
    server?.close();
  });

  it("serves the normalised stored address", async () => {
    const address = await invoke(app.driver, "get_server_url");
    assert.deepEqual(address, { ok: true, value: `http://127.0.0.1:${port}` });
  });

  it("makes a buffered request through the host", async () => {
    await step(app, "http-request", async () => {
      const answer = await invoke(app.driver, "http_request", { request: { path: "/hello", method: "get" } });
      assert.equal(answer.ok, true, answer.error);
      assert.equal(answer.value.status, 200);
      assert.equal(answer.value.headers["x-seen-method"], "GET");
      assert.deepEqual(JSON.parse(answer.value.body), { hello: "世界" });
    });
  });

  it("gives the page every body's text as today, short or long", async () => {
    await step(app, "body-identity", async () => {
      // Compared as a digest of the UTF-16 code units, with the text itself where it is short.
      const seen = await app.driver.executeAsyncScript(
        `const [names, done] = arguments;
         const digest = async (text) => {
           const units = new Uint16Array(text.length);
           for (let i = 0; i < text.length; i++) units[i] = text.charCodeAt(i);
           const hash = new Uint8Array(await crypto.subtle.digest("SHA-256", units));
           return Array.from(hash, (b) => b.toString(16).padStart(2, "0")).join("");
         };
         (async () => {
           const out = {};
           for (const name of names) {
             const r = await vantorHost.invoke("http_request", { request: { path: "/body/" + encodeURIComponent(name) } });
             out[name] = { keys: Object.keys(r), status: r.status, length: r.headers["x-length"], digest: await digest(r.body),
                           text: r.body.length < 100 ? r.body : null };
           }
           return out;
         })().then(done, (e) => done(String(e)));`,
        Object.keys(bodies),
      );
      assert.equal(typeof seen, "object", seen);
      const utf8 = new TextDecoder("utf-8", { ignoreBOM: true });
      for (const [name, bytes] of Object.entries(bodies)) {
        const text = utf8.decode(bytes);
        const got = seen[name];
        assert.deepEqual(got.keys, ["status", "headers", "body"], name);
        assert.deepEqual([got.status, got.length], [207, String(bytes.length)], name);
        if (got.text !== null) assert.equal(got.text, text, name);
        assert.equal(got.digest, digest(text), name);
      }
    });
  });

  it("carries lone surrogates in what the page sends as U+FFFD", async () => {
    await step(app, "lone-surrogates", async () => {
      // Each text goes out as a key and as a value of a request's JSON body, and comes back as
      // the server received it; also where the engine has no String.prototype.toWellFormed.
      const seen = await app.driver.executeAsyncScript(`
        const done = arguments[0];
        const texts = ["a\\ud800b", "a\\udc00b", "a\\ud800", "\\udc00\\ud800", "\\ud83d\\ude00"];
        const native = String.prototype.toWellFormed;
        (async () => {
          const out = [];
          for (const engine of ["native", "without"]) {
            if (engine === "without") delete String.prototype.toWellFormed;
            try {
              for (const text of texts) {
                const r = await vantorHost.invoke("http_request", { request: { path: "/echo", method: "POST", body: { [text]: [text] } } })
                  .catch((e) => ({ body: JSON.stringify({ error: [String(e)] }) }));
                out.push([engine, ...Object.entries(JSON.parse(r.body))[0]]);
              }
            } finally {
              String.prototype.toWellFormed = native;
            }
          }
          return out;
        })().then(done, (e) => done(String(e)));`);
      const expected = ["a\ufffdb", "a\ufffdb", "a\ufffd", "\ufffd\ufffd", "\u{1f600}"];
      assert.deepEqual(seen, ["native", "without"].flatMap((engine) => expected.map((text) => [engine, text, [text]])));
    });
  });

  it("keeps its secret from the page's other scripts", async () => {
    await step(app, "bridge-secret", async () => {
      // A script of the page that replaces the channel's postMessage sees nothing the bridge sends.
      const seen = await app.driver.executeAsyncScript(`
        const done = arguments[0];
        const channel = window.webkit.messageHandlers.vantor;
        const prototype = Object.getPrototypeOf(channel);
        const original = prototype.postMessage;
        const seen = [];
        prototype.postMessage = function (text) {
          seen.push(String(text));
          return original.call(this, text);
        };
        vantorHost.invoke("get_server_url").finally(() => {
          prototype.postMessage = original;
          done(seen);
        });`);
      assert.deepEqual(seen, []);
    });
  });

  it("relays a stream as events to the page", async () => {
    await step(app, "stream-request", async () => {
      const events = await app.driver.executeAsyncScript(`
        const done = arguments[0];
        const seen = [];
        const id = crypto.randomUUID();
        Promise.all([
          vantorHost.listen("sse_chunk", (p) => p.stream_id === id && seen.push(["chunk", p.chunk])),
          vantorHost.listen("sse_end", (p) => { if (p.stream_id === id) { seen.push(["end", p.ok]); done(seen); } }),
        ]).then(() => vantorHost.invoke("stream_request", { request: { path: "/events", stream_id: id } }));
      `);
      const text = events.filter(([kind]) => kind === "chunk").map(([, chunk]) => chunk).join("");
      assert.equal(text, 'data: {"n":0}\n\ndata: {"n":1}\n\ndata: {"n":2}\n\n');
      assert.deepEqual(events.at(-1), ["end", true]);
    });
  });
});

describe("a navigation that never commits", () => {
  let app;
  let server;

  before(async () => {
    server = http.createServer((req, res) => {
      if (req.url === "/no-content") {
        res.writeHead(204);
        return res.end();
      }
      res.writeHead(200, { "content-type": "text/event-stream" });
      res.end("data: {}\n\n");
    });
    app = await startConsole(makeHome(`{"server_url": "http://127.0.0.1:${await listenOnLoopback(server)}"}`));
  });
  after(() => {
    app?.kill();
    server?.close();
  });

  it("leaves the console page receiving events", async () => {
    await step(app, "navigation-without-commit", async () => {
      // An answer without content: the load starts, and the console stays the document shown.
      const address = (await invoke(app.driver, "get_server_url")).value;
      await app.driver.executeScript(`location.href = arguments[0]`, `${address}/no-content`);
      await new Promise((r) => setTimeout(r, 1000));
      assert.match(await app.driver.getCurrentUrl(), /^vantor:\/\/app\//);
      assert.deepEqual(await streamEnd(app.driver, "after", "/events"), { stream_id: "after", ok: true });
    });
  });
});

describe("closing the window while events are being delivered", () => {
  let server;
  let port;

  before(async () => {
    // An event stream that never pauses: there is always a delivery on its way to the page.
    server = http.createServer((req, res) => {
      res.writeHead(200, { "content-type": "text/event-stream" });
      const pump = () => {
        if (res.destroyed) return;
        for (let i = 0; i < 50; i++) res.write(`data: {"n":${i}}\n\n`);
        setImmediate(pump);
      };
      pump();
    });
    port = await listenOnLoopback(server);
  });
  after(() => server?.close());

  it("ends the program normally, with its exit save", async () => {
    for (let round = 0; round < 3; round++) {
      const home = makeHome(`{"server_url": "http://127.0.0.1:${port}"}`);
      const app = await startConsole(home);
      try {
        await step(app, `close-while-streaming-${round}`, async () => {
          await app.driver.executeAsyncScript(`
            const done = arguments[0];
            let chunks = 0;
            vantorHost.listen("sse_chunk", () => { if (++chunks === 200) done(); })
              .then(() => vantorHost.invoke("stream_request", { request: { path: "/flood", stream_id: "s" } }));`);
          await app.driver.close();
          const text = await waitFor("the exit save", () => existsSync(settingsFile(home)) && readFileSync(settingsFile(home), "utf8"), 10000);
          assert.equal(text, `{\n  "server_url": "http://127.0.0.1:${port}"\n}`);
        });
      } finally {
        app.kill();
      }
    }
  });
});
