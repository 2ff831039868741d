// Starts the real console executable under WebKitWebDriver and drives it. Every process started
// here runs in its own process group and is stopped by that group's id, also when a test fails.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { Builder } from "selenium-webdriver";

export const buildDir = process.env.VANTOR_BUILD_DIR ?? path.resolve(import.meta.dirname, "../../build/release");
export const binary = path.join(buildDir, "host/vantor");
export const shotDir = process.env.VANTOR_E2E_SHOTS ?? mkdtempSync(path.join(os.tmpdir(), "vantor-e2e-shots-"));

// Starts `server` on the loopback interface (port 0: any free one) and resolves with its port.
/** @param {net.Server} server @param {number} [port] @returns {Promise<number>} */
export async function listenOnLoopback(server, port = 0) {
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(undefined));
  });
  return /** @type {net.AddressInfo} */ (server.address()).port;
}

export async function freePort() {
  const server = net.createServer();
  const port = await listenOnLoopback(server);
  await new Promise((resolve) => server.close(resolve));
  return port;
}

export async function waitFor(what, check, timeoutMs = 20000, intervalMs = 50) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await Promise.resolve().then(check).catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

const homes = [];
process.on("exit", () => homes.forEach((home) => rmSync(home, { recursive: true, force: true })));

// A throw-away home, removed when the test file ends: the console's settings file lives at
// <home>/com.tarnix.vantor/settings.json.
export function makeHome(settingsText) {
  const home = mkdtempSync(path.join(os.tmpdir(), "vantor-home-"));
  homes.push(home);
  if (settingsText !== undefined) {
    mkdirSync(path.join(home, "com.tarnix.vantor"));
    writeFileSync(settingsFile(home), settingsText);
  }
  return home;
}

export const settingsFile = (home) => path.join(home, "com.tarnix.vantor", "settings.json");

// Every process group started here, so that none outlives the test file, however it ends.
const groups = new Set();
process.on("exit", () => groups.forEach((child) => stopGroup(child)));
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.once(signal, () => {
    groups.forEach((child) => stopGroup(child));
    process.exit(1);
  });
}

// Starts `command` as the leader of a new process group.
export function spawnGroup(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true });
  groups.add(child);
  child.on("exit", () => groups.delete(child));
  return child;
}

export function stopGroup(child, signal = "SIGKILL") {
  if (child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

// Starts the console with `home` as its data folder and returns { driver, stop }. `program` runs
// another build of the console; `target` ("address:port" of the inspector server of a console
// already started for automation) attaches to that running console instead of starting one.
/** @param {string} home @param {{ program?: string, target?: string }} [options] */
export async function startConsole(home, { program = binary, target } = {}) {
  const port = await freePort();
  const targetArgs = target ? [`--target=${target}`] : [];
  const browserOptions = target ? {} : { binary: program, args: [] };
  const driverProcess = spawnGroup("WebKitWebDriver", [`--port=${port}`, ...targetArgs], {
    stdio: ["ignore", "ignore", "pipe"],
    // The home is also the configuration folder, so the machine's own desktop settings (default
    // handlers for links among them) never reach the console under test.
    env: { ...process.env, VANTOR_AUTOMATION: "1", XDG_DATA_HOME: home, XDG_CONFIG_HOME: home },
  });
  let driverLog = "";
  driverProcess.stderr.on("data", (d) => (driverLog += d));
  const url = `http://127.0.0.1:${port}`;
  try {
    await waitFor("WebKitWebDriver", async () => (await fetch(`${url}/status`)).ok, 10000);
    const driver = await withTimeout(
      new Builder()
        .usingServer(url)
        .withCapabilities({ browserName: "vantor", "webkitgtk:browserOptions": browserOptions })
        .build(),
      30000,
      "starting a WebDriver session",
    );
    await waitFor("the console page", () =>
      driver.executeScript("return document.readyState === 'complete' && !!window.vantorHost"),
    );
    consoleGroups.set(driver, driverProcess.pid);
    let stopped = false;
    return {
      driver,
      // The process group of the driver and of the console it started.
      group: driverProcess.pid,
      driverLog: () => driverLog,
      // Ends the session (which closes the window) and then every process of the group.
      async stop() {
        if (stopped) return;
        stopped = true;
        await withTimeout(driver.quit(), 10000, "closing the session").catch(() => {});
        stopGroup(driverProcess);
      },
      kill: () => stopGroup(driverProcess),
    };
  } catch (error) {
    stopGroup(driverProcess);
    throw new Error(`${error.message}\n${driverLog}`);
  }
}

export function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`timed out ${what}`)), ms))),
  ]).finally(() => clearTimeout(timer));
}

// Calls a host command from inside the page, as the web console does.
export async function invoke(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.vantorHost.invoke(command, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error, type: typeof error }));`,
    command,
    args,
  );
}

// Starts a stream of the console server's `path` from inside the page, as the web console does,
// and resolves with the payload of its sse_end event, or "no event" when none comes in 10 s.
/** @param {import("selenium-webdriver").WebDriver} driver @param {string} streamId @param {string} path */
export async function streamEnd(driver, streamId, path) {
  return driver.executeAsyncScript(
    `const [id, path, done] = arguments;
     setTimeout(() => done("no event"), 10000);
     vantorHost.listen("sse_end", (p) => p.stream_id === id && done(p))
       .then(() => vantorHost.invoke("stream_request", { request: { path, stream_id: id } }));`,
    streamId,
    path,
  );
}

// Whether the machine has a graphics device the GL drivers render on (a DRM render node, or the
// device of the driver that brings its own kernel module); without one the console draws without
// compositing.
export const hasGraphicsDevice = () =>
  (existsSync("/dev/dri") && readdirSync("/dev/dri").some((name) => name.startsWith("renderD"))) || existsSync("/dev/nvidia0");

// The process group of the console each driver started, for its window.
const consoleGroups = new WeakMap();

// The processes of process group `group` (a console started here: its driver, the console and
// the console's web engine processes), as { pid, name }.
export function processesOf(group) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      if (Number(stat.slice(close + 2).split(" ")[2]) === group) found.push({ pid: entry, name: stat.slice(stat.indexOf("(") + 1, close) });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// The console's main window: a window of a process of `group` that carries the console's title.
function consoleWindow(group) {
  for (const { pid } of processesOf(group)) {
    try {
      const found = execFileSync("xdotool", ["search", "--all", "--onlyvisible", "--pid", pid, "--name", "^塔霖$"], {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "ignore"],
      });
      const id = found.trim().split("\n")[0];
      if (id) return id;
    } catch {
      // no window of that process
    }
  }
  throw new Error("the console's window is not on the screen");
}

// A picture of the console's window as the X server shows it. WebDriver's own screenshots can
// hang for good while the view paints without compositing (as it does without a graphics
// device), so the picture comes from the screen, once the page has drawn its last change.
export async function screenshot(driver, name) {
  const file = path.join(shotDir, `${name}.png`);
  await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))");
  await new Promise((resolve) => setTimeout(resolve, 100));
  execFileSync("import", ["-window", consoleWindow(consoleGroups.get(driver)), file]);
  return file;
}
