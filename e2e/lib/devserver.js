// Starts the development console server with a data folder of its own and a password made for this
// run. The server runs in its own process group and is stopped by that group's id.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { buildDir, spawnGroup, stopGroup, withTimeout } from "./console.js";

export const devserverBinary = path.join(buildDir, "devserver/vantor-devserver");

// Starts one server process and resolves with its port once it prints its ready line.
async function launch({ port, dataDir, account, speed, options }) {
  const args = ["--port", String(port), "--data-dir", dataDir, "--speed", String(speed), ...options];
  const child = spawnGroup(devserverBinary, args, {
    stdio: ["ignore", "pipe", "pipe"],
    env: { ...process.env, VANTOR_DEV_USER: account.username, VANTOR_DEV_PASSWORD: account.password },
  });
  let log = "";
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const ready = new Promise((resolve, reject) => {
    const onData = (data) => {
      log += data;
      const match = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(log);
      if (match) resolve(Number(match[1]));
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    exited.then(() => reject(new Error(`the development server ended before it was ready:\n${log}`)));
  });
  try {
    const boundPort = await withTimeout(ready, 30000, "waiting for the development server");
    return { child, port: boundPort, exited };
  } catch (error) {
    stopGroup(child);
    throw error;
  }
}

// Asks the server to stop cleanly; kills it when it does not within a few seconds.
async function halt({ child, exited }) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  stopGroup(child, "SIGTERM");
  await withTimeout(exited, 5000, "stopping the development server").catch(() => {
    stopGroup(child);
    return exited;
  });
}

// Starts a fresh server on a free port. Returns its address, the account that can log in, and
// `down` (nothing answers at the address any more), `replace` (a new server with an empty data
// folder at the same address: every session of the old one is gone) and `stop` (for the end of a
// suite, also after a failure). `speed` is how many simulated seconds pass in a real one, so that
// runs and tests the server simulates end within a test's patience. `options` are further
// command-line options (say "--no-traffic").
export async function startDevserver({ speed = 1, options = [] } = {}) {
  const account = { username: "executor", password: randomBytes(9).toString("base64url") };
  const folders = [];
  const freshFolder = () => {
    const dir = mkdtempSync(path.join(os.tmpdir(), "vantor-devserver-"));
    folders.push(dir);
    return dir;
  };
  let current = await launch({ port: 0, dataDir: freshFolder(), account, speed, options });
  const port = current.port;
  return {
    account,
    port,
    url: `http://127.0.0.1:${port}`,
    down: () => halt(current),
    async replace() {
      await halt(current);
      current = await launch({ port, dataDir: freshFolder(), account, speed, options });
    },
    async stop() {
      await halt(current);
      for (const dir of folders) rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A client of our own, logged in to `server`, to see and change what the server holds behind the
// console's back: `(path, { method, body }) => parsed JSON` of a request under the API prefix
// (a GET without options); any answer but 200 fails.
/** @returns {Promise<(path: string, options?: { method?: string, body?: unknown }) => Promise<any>>} */
export async function apiClient(server) {
  const login = await fetch(`${server.url}/api/auth/login`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(server.account),
  });
  assert.equal(login.status, 200);
  const cookie = login.headers.getSetCookie().map((c) => c.split(";")[0]).join("; ");
  return async (path, { method = "GET", body } = {}) => {
    const json = body !== undefined;
    const answer = await fetch(`${server.url}/vantor-api${path}`, {
      method,
      headers: json ? { cookie, "content-type": "application/json" } : { cookie },
      body: json ? JSON.stringify(body) : undefined,
    });
    assert.equal(answer.status, 200, `${method} ${path}: ${answer.status}`);
    return answer.json();
  };
}
