// The self-update tests' release endpoint: an HTTPS server on 127.0.0.1 with the build folder's
// throw-away certificate, serving at /releases/ what scripts/release published there, signed with
// the build folder's throw-away minisign key.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { buildDir, listenOnLoopback } from "./console.js";

export const releaseScript = path.resolve(import.meta.dirname, "../../scripts/release");

// Written by e2e/CMakeLists.txt: the port the test variants are built for, their binaries and
// versions, and the fixture's keys.
export function updateFixture() {
  return JSON.parse(readFileSync(path.join(buildDir, "e2e/update-fixture/fixture.json"), "utf8"));
}

export const updateOrigin = (fixture) => `https://127.0.0.1:${fixture.port}`;

// Runs scripts/release with `args`; resolves to { status, stdout, stderr }.
export function runRelease(args) {
  const { status, stdout, stderr } = spawnSync(releaseScript, args, { encoding: "utf8" });
  return { status, stdout, stderr };
}

// Publishes the executable `release` as `version` with scripts/release into `folder`, the way a
// maker does, with the fixture's key and the notes "e2e release". Fails the test when it fails.
export function publishRelease(fixture, { version, release, folder }) {
  const notesDir = mkdtempSync(path.join(os.tmpdir(), "vantor-notes-"));
  const notes = path.join(notesDir, "notes.txt");
  writeFileSync(notes, "e2e release\n");
  const args = [version, "--key", fixture.secretKey, "--out", folder, "--executable", release,
    "--base-url", `${updateOrigin(fixture)}/releases`, "--notes", notes];
  const run = runRelease(args);
  rmSync(notesDir, { recursive: true, force: true });
  if (run.status !== 0) throw new Error(`scripts/release ${args.join(" ")} failed:\n${run.stderr}`);
  return { executable: `vantor-${version}-linux-x86_64`, manifest: path.join(folder, "latest-vantor.json") };
}

// A passwordless minisign key pair that no console trusts: { secretKey, publicKey } file paths.
export function strangerKey() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "vantor-stranger-"));
  const secretKey = path.join(dir, "minisign.key");
  const publicKey = path.join(dir, "minisign.pub");
  execFileSync("minisign", ["-G", "-W", "-p", publicKey, "-s", secretKey], { stdio: "ignore" });
  return { dir, secretKey, publicKey };
}

// The Base64 text of the minisign signature file of `file`.
export function signature(file, secretKey) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "vantor-sig-"));
  try {
    const sig = path.join(dir, "release.minisig");
    execFileSync("minisign", ["-S", "-s", secretKey, "-m", file, "-x", sig], { stdio: ["ignore", "ignore", "pipe"] });
    return readFileSync(sig).toString("base64");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Offers `release` (an executable built with the fixture's key) as version `version` for
// linux-x86_64, published by scripts/release. Files are read when asked for, so a test may change
// the manifest while the server runs. `requests` lists every request's path in arrival order;
// `releasePath` is the path the manifest names for the executable.
export async function startUpdateServer(fixture, { version, release }) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "vantor-releases-"));
  const folder = path.join(dir, "releases");
  const published = publishRelease(fixture, { version, release, folder });
  const requests = [];
  const server = https.createServer(
    { cert: readFileSync(fixture.serverCert), key: readFileSync(fixture.serverKey) },
    (req, res) => {
      requests.push(req.url);
      const name = req.url.startsWith("/releases/") ? req.url.slice("/releases/".length) : "";
      let bytes;
      try {
        bytes = /^[\w.-]+$/.test(name) ? readFileSync(path.join(folder, name)) : null;
      } catch {
        bytes = null;
      }
      if (!bytes) {
        res.writeHead(404);
        res.end();
        return;
      }
      const type = name.endsWith(".json") ? "application/json" : "application/octet-stream";
      res.writeHead(200, { "content-type": type, "content-length": bytes.length });
      res.end(bytes);
    },
  );
  await listenOnLoopback(server, fixture.port);
  return {
    requests,
    folder,
    manifest: published.manifest,
    releasePath: `/releases/${published.executable}`,
    bytes: readFileSync(path.join(folder, published.executable)),
    close: () => {
      server.closeAllConnections();
      rmSync(dir, { recursive: true, force: true });
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
