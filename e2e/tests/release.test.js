// What scripts/release publishes and how a running console meets it: the keys the script refuses,
// the files and manifest it writes, a signature by a stranger's key refused by the console, and a
// copy that may not replace its own file (as a packaged one) refusing the update while its banner
// stays usable.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { invoke, makeHome, screenshot, startConsole, waitFor } from "../lib/console.js";
import { startDevserver } from "../lib/devserver.js";
import { step } from "../lib/step.js";
import { settle, submitLogin, textsOf, untilLoginScreen, untilShell, untilText } from "../lib/ui.js";
import {
  publishRelease,
  runRelease,
  signature,
  startUpdateServer,
  strangerKey,
  updateFixture,
  updateOrigin,
} from "../lib/update_server.js";

const fixture = updateFixture();
const scratch = mkdtempSync(path.join(os.tmpdir(), "vantor-release-"));
const stranger = strangerKey();
after(() => {
  for (const dir of [scratch, stranger.dir]) rmSync(dir, { recursive: true, force: true });
});

describe("scripts/release", () => {
  it("refuses a key or an executable it cannot use and writes nothing", () => {
    const notAKey = path.join(scratch, "not-a-key");
    writeFileSync(notAKey, "not a key\n");
    /** @type {[string, string, RegExp, string?][]} */
    const cases = [
      ["a missing key file", path.join(scratch, "missing.key"), /^release: the secret key file \S+missing\.key does not exist$/m],
      ["a file that is no minisign key", notAKey, /^release: \S+not-a-key is not a minisign secret key, or its password is wrong/m],
      ["a key the executable does not trust", stranger.secretKey,
        /^release: the executable's update key is not the public half of \S+: it could not verify the next release$/m],
      ["an executable of another version", fixture.secretKey,
        /^release: the executable is not a build of version \S+: no running copy would install it$/m, fixture.old.binary],
    ];
    for (const [name, key, message, executable = fixture.new.binary] of cases) {
      const out = path.join(scratch, name.replace(/\W+/g, "-"));
      const run = runRelease([fixture.new.version, "--key", key, "--out", out, "--executable", executable,
        "--base-url", `${updateOrigin(fixture)}/releases`]);
      assert.equal(run.status, 1, `${name}: ${run.stderr}`);
      assert.match(run.stderr, message, name);
      assert.deepEqual(existsSync(out) ? readdirSync(out) : [], [], name);
    }
  });

  it("writes the signed executable and the manifest the updater asks for", () => {
    const folder = path.join(scratch, "published");
    const started = Date.now();
    publishRelease(fixture, { version: fixture.new.version, release: fixture.new.binary, folder });
    const name = `vantor-${fixture.new.version}-linux-x86_64`;
    assert.deepEqual(readdirSync(folder).sort(), ["latest-vantor.json", name, `${name}.minisig`]);

    const manifest = JSON.parse(readFileSync(path.join(folder, "latest-vantor.json"), "utf8"));
    assert.deepEqual(Object.keys(manifest), ["version", "notes", "pub_date", "platforms"]);
    assert.equal(manifest.version, fixture.new.version);
    assert.equal(manifest.notes, "e2e release\n");
    assert.match(manifest.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.ok(Math.abs(Date.parse(manifest.pub_date) - started) < 60000, manifest.pub_date);
    const entry = manifest.platforms["linux-x86_64"];
    assert.equal(entry.url, `${updateOrigin(fixture)}/releases/${name}`);
    assert.equal(Buffer.from(entry.signature, "base64").toString(), readFileSync(path.join(folder, `${name}.minisig`), "utf8"));
    // The signature holds for the key the console was built with.
    const publicKey = path.join(path.dirname(fixture.secretKey), "minisign.pub");
    execFileSync("minisign", ["-V", "-q", "-p", publicKey, "-m", path.join(folder, name)]);
  });
});

describe("a running console meeting a published release", () => {
  let updates, server;
  const folders = [];

  // A copy of the old console of its own; `locked` puts it in a folder its user may not write.
  function installOldConsole({ locked = false } = {}) {
    const folder = mkdtempSync(path.join(os.tmpdir(), "vantor-installed-"));
    folders.push(folder);
    const program = path.join(folder, "vantor");
    copyFileSync(fixture.old.binary, program);
    if (!locked) return { program, launcher: program };
    chmodSync(folder, 0o555);
    if (process.getuid() !== 0) return { program, launcher: program };
    // Root passes every permission check; without its capabilities it is held to the folder's mode
    // like any user. The launcher execs, so the console's own file is still `program`.
    const launcher = path.join(mkdtempSync(path.join(os.tmpdir(), "vantor-launcher-")), "vantor");
    folders.push(path.dirname(launcher));
    writeFileSync(launcher, `#!/bin/sh\nexec setpriv --bounding-set -all --inh-caps -all '${program}' "$@"\n`, { mode: 0o755 });
    return { program, launcher };
  }
  const downloads = () => updates.requests.filter((url) => url === updates.releasePath).length;

  before(async () => {
    updates = await startUpdateServer(fixture, { version: fixture.new.version, release: fixture.new.binary });
    server = await startDevserver();
  });
  after(async () => {
    await updates?.close();
    await server?.stop();
    for (const folder of folders) {
      chmodSync(folder, 0o755);
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("refuses a release signed by another key and keeps its program", async () => {
    const manifest = JSON.parse(readFileSync(updates.manifest, "utf8"));
    const genuine = manifest.platforms["linux-x86_64"].signature;
    const released = path.join(updates.folder, path.basename(updates.releasePath));
    manifest.platforms["linux-x86_64"].signature = signature(released, stranger.secretKey);
    writeFileSync(updates.manifest, JSON.stringify(manifest));
    const { program, launcher } = installOldConsole();
    const app = await startConsole(makeHome(JSON.stringify({ server_url: server.url })), { program: launcher });
    try {
      await step(app, "stranger-signature", async () => {
        const answer = await invoke(app.driver, "install_update");
        assert.deepEqual(answer, {
          ok: false,
          type: "string",
          error: "下载安装失败: the release file failed verification: the signature was made with a different key (key id mismatch)",
        });
        assert.equal(downloads(), 1);
        assert.ok(readFileSync(program).equals(readFileSync(fixture.old.binary)), "the program is unchanged");
        assert.deepEqual(readdirSync(path.dirname(program)), ["vantor"]);
      });
    } finally {
      manifest.platforms["linux-x86_64"].signature = genuine;
      writeFileSync(updates.manifest, JSON.stringify(manifest));
      await app.stop();
    }
  });

  it("cannot replace its own file: refuses before downloading, and the banner stays usable", async () => {
    const before = downloads();
    const { program, launcher } = installOldConsole({ locked: true });
    const app = await startConsole(makeHome(JSON.stringify({ server_url: server.url })), { program: launcher });
    try {
      await step(app, "locked-install", async () => {
        const { driver } = app;
        const answer = await invoke(driver, "install_update");
        assert.equal(answer.ok, false);
        assert.equal(answer.error, `下载安装失败: cannot replace ${program} (Permission denied): ` +
          "this copy has to be updated from its package, with the system's package manager");

        await untilLoginScreen(driver);
        await submitLogin(driver, server.account.username, server.account.password);
        await untilShell(driver);
        await untilText(driver, ".update-banner-btn", "立即更新");
        await driver.findElement(By.css(".update-banner-btn")).click();
        const confirm = await waitFor("the confirmation dialog", () => driver.switchTo().alert());
        await confirm.accept();
        await untilText(driver, '[data-toast][data-type="error"]', "更新安装失败");
        await waitFor("the button to be usable again", async () =>
          (await textsOf(driver, ".update-banner-btn")).join() === "立即更新" &&
          driver.findElement(By.css(".update-banner-btn")).isEnabled());
        await settle(driver);
        await screenshot(driver, "update-refused-locked");
        assert.equal(downloads(), before, "nothing was downloaded");
        assert.ok(readFileSync(program).equals(readFileSync(fixture.old.binary)), "the program is unchanged");
        assert.deepEqual(readdirSync(path.dirname(program)), ["vantor"]);
      });
    } finally {
      await app.stop();
    }
  });
});
