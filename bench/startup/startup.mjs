// Start-up benchmark: time from exec until the page's first script has run and reached the
// console server (the session check), for the real executable and for a bare WebKitGTK window
// showing the same page from memory, alternated in one run. Also reports the executable's size and
// the console's scripts as the build emitted them: the first one, which the window parses before the
// session check can start, and all of them.
//   node bench/startup/startup.mjs [build folder] [rounds] [--against <executable>]
// `--against` takes its turn in the same rounds with another build of the console (an earlier one).
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { gzipSync } from "node:zlib";
import { benchArgs } from "../lib/args.mjs";
import { startXvfb } from "../lib/xvfb.mjs";

const { count, against } = benchArgs();
const build = /** @type {string} */ (process.env.VANTOR_BUILD_DIR);
const rounds = Number(count ?? 15);
const product = path.join(build, "host/vantor");
const bare = path.join(build, "bench/startup/bare_window");

let arrived = null;
const server = http.createServer((req, res) => {
  arrived?.(process.hrtime.bigint());
  res.writeHead(401, { "access-control-allow-origin": "*" });
  res.end("unauthorized");
});
await new Promise((r) => server.listen(0, "127.0.0.1", () => r(undefined)));
const origin = `http://127.0.0.1:${/** @type {import("node:net").AddressInfo} */ (server.address()).port}`;

const xvfb = await startXvfb();
const display = process.env.DISPLAY;
// Without a graphics device the console starts its web engine without compositing; the bare
// window is given the same drawing, so that the two differ only in what the console adds.
const { hasGraphicsDevice } = await import("../../e2e/lib/console.js");
const bareDrawing = hasGraphicsDevice() ? {} : { WEBKIT_DISABLE_COMPOSITING_MODE: "1" };

const home = mkdtempSync(path.join(os.tmpdir(), "vantor-bench-home-"));
mkdirSync(path.join(home, "com.tarnix.vantor"));
writeFileSync(path.join(home, "com.tarnix.vantor/settings.json"), JSON.stringify({ server_url: origin }));

async function once(command, args, env = {}) {
  const reached = new Promise((resolve) => (arrived = resolve));
  const start = process.hrtime.bigint();
  const child = spawn(command, args, {
    detached: true,
    stdio: "ignore",
    env: { ...process.env, DISPLAY: display, XDG_DATA_HOME: home, ...env },
  });
  const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error(`${command} never reached the server`)), 30000));
  try {
    const at = await Promise.race([reached, timeout]);
    return Number(at - start) / 1e6;
  } finally {
    arrived = null;
    process.kill(-child.pid, "SIGKILL");
    await new Promise((r) => setTimeout(r, 300));
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
/** @type {{ product: number[], bare: number[], against: number[] }} */
const times = { product: [], bare: [], against: [] };
try {
  await once(product, []); // warm the file cache for each
  await once(bare, [origin], bareDrawing);
  if (against) await once(against, []);
  for (let i = 0; i < rounds; i++) {
    times.product.push(await once(product, []));
    times.bare.push(await once(bare, [origin], bareDrawing));
    if (against) times.against.push(await once(against, []));
  }
} finally {
  xvfb.stop();
  server.close();
}

const p = median(times.product);
const b = median(times.bare);
const size = statSync(product).size;
const stripped = spawnSync("file", [product]).stdout.toString().includes("not stripped") ? "not stripped" : "stripped";
console.log(`start-up to first page script reaching the server, median of ${rounds}:`);
console.log(`  vantor       ${p.toFixed(0)} ms`);
console.log(`  bare window  ${b.toFixed(0)} ms`);
if (against) console.log(`  against      ${median(times.against).toFixed(0)} ms  (ratio ${(median(times.against) / b).toFixed(3)})`);
console.log(`  ratio        ${(p / b).toFixed(3)}  (target <= 1.02)`);
console.log(`executable size: ${(size / 1e6).toFixed(2)} MB (${stripped}; target <= 6 MB)`);

// The scripts as the build emitted them (the embedded table holds the same files).
const dist = path.join(build, "host/src/platform/web-dist");
const html = readFileSync(path.join(dist, "index.html"), "utf8");
const scripts = readdirSync(path.join(dist, "assets")).filter((name) => name.endsWith(".js"));
const gzipKB = (name) => gzipSync(readFileSync(path.join(dist, "assets", name)), { level: 9 }).length / 1000;
const first = scripts.filter((name) => html.includes(`/assets/${name}`)).reduce((sum, name) => sum + gzipKB(name), 0);
const all = scripts.reduce((sum, name) => sum + gzipKB(name), 0);
console.log(`first script: ${first.toFixed(1)} KB gzip (target <= 100); all ${scripts.length} scripts: ${all.toFixed(1)} KB gzip (target <= 160)`);
