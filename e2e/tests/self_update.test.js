// A running console updates itself: the "old" test variant installs the "new" one, published by
// scripts/release on a local HTTPS endpoint, replaces its own file and becomes the new program in
// the same process.
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { invoke, makeHome, settingsFile, startConsole, waitFor, withTimeout } from "../lib/console.js";
import { step } from "../lib/step.js";
import { startUpdateServer, updateFixture } from "../lib/update_server.js";

// Processes whose program is the file at `program` (replaced files show as "<path> (deleted)").
function processesRunning(program) {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === program;
      } catch {
        return false;
      }
    })
    .map(Number);
}

const inode = (file) => statSync(file).ino;

// The "address:port" WebKitWebDriver gave the console for automation; it stays in the
// environment across the restart, so the new program offers automation at the same address.
function inspectorAddress(pid) {
  const entry = readFileSync(`/proc/${pid}/environ`, "utf8")
    .split("\0")
    .find((e) => e.startsWith("WEBKIT_INSPECTOR_SERVER="));
  return entry.slice(entry.indexOf("=") + 1);
}

describe("self-update of a running console", () => {
  const fixture = updateFixture();
  const home = makeHome();
  // The install renames over the running file, so the console runs from a copy of its own.
  const folder = mkdtempSync(path.join(os.tmpdir(), "vantor-update-"));
  const program = path.join(folder, "vantor");
  let server, app, restarted, pid, oldInode;

  before(async () => {
    copyFileSync(fixture.old.binary, program);
    server = await startUpdateServer(fixture, { version: fixture.new.version, release: fixture.new.binary });
    app = await startConsole(home, { program });
    const running = processesRunning(program);
    assert.equal(running.length, 1, `processes running ${program}: ${running}`);
    [pid] = running;
    oldInode = inode(`/proc/${pid}/exe`);
  });
  after(async () => {
    restarted?.kill();
    app?.kill();
    await server?.close();
    for (const dir of [folder, home]) rmSync(dir, { recursive: true, force: true });
  });

  it("offers the newer release to the old version", async () => {
    await step(app, "check-old", async () => {
      const check = await invoke(app.driver, "check_update");
      assert.equal(check.ok, true, check.error);
      assert.deepEqual(
        [check.value.status, check.value.current_version, check.value.version],
        ["update_available", fixture.old.version, fixture.new.version],
      );
    });
  });

  it("replaces its file with the new build and runs it in the same process", async () => {
    const answer = invoke(app.driver, "install_update").then(
      (value) => ({ value }),
      () => ({ sessionLost: true }),
    );
    // Success never answers: the process becomes the new program, which ends the session.
    assert.deepEqual(await withTimeout(answer, 60000, "waiting for install_update"), { sessionLost: true });
    await waitFor("the process to run the replaced file", () => inode(`/proc/${pid}/exe`) === inode(program));
    assert.notEqual(inode(program), oldInode);
    assert.ok(readFileSync(program).equals(server.bytes), "the installed file is the served release");
    assert.deepEqual(processesRunning(program), [pid]);
    assert.equal(server.requests.filter((url) => url === server.releasePath).length, 1);
    // Settings are written only at exit, or by the restart just before the exec.
    assert.equal(readFileSync(settingsFile(home), "utf8"), "{}");
  });

  it("reports the new version from the restarted page", async () => {
    restarted = await startConsole(home, { target: inspectorAddress(pid) });
    await step(restarted, "check-new", async () => {
      const check = await invoke(restarted.driver, "check_update");
      assert.deepEqual(check, {
        ok: true,
        value: { available: false, status: "up_to_date", current_version: fixture.new.version },
      });
      assert.deepEqual(processesRunning(program), [pid], "attached to the restarted process, started none");
    });
  });
});
