// The self-update test's release endpoint: an HTTPS server on 127.0.0.1 with the build folder's
// throw-away certificate, serving a release manifest and the release file it names, signed with
// the build folder's throw-away minisign key by the minisign tool.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { buildDir } from "./console.js";

// Written by e2e/CMakeLists.txt: the port the test variants are built for, their binaries and
// versions, and the fixture's keys.
export function updateFixture() {
  return JSON.parse(readFileSync(path.join(buildDir, "e2e/update-fixture/fixture.json"), "utf8"));
}

// The Base64 text of the minisign signature file of `file`.
export function signature(file, secretKey) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "vantor-sig-"));
  try {
    const sig = path.join(dir, "release.minisig");
    execFileSync("minisign", ["-S", "-s", secretKey, "-m", file, "-x", sig, "-t", "e2e release"], {
      stdio: ["ignore", "ignore", "pipe"],
    });
    return readFileSync(sig).toString("base64");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Offers `release` (a file path) as version `version` for linux-x86_64. `requests` lists every
// request's path in arrival order.
export async function startUpdateServer(fixture, { version, release }) {
  const origin = `https://127.0.0.1:${fixture.port}`;
  const bytes = readFileSync(release);
  const manifest = JSON.stringify({
    version,
    notes: "e2e release",
    platforms: {
      "linux-x86_64": { url: `${origin}/files/vantor`, signature: signature(release, fixture.secretKey) },
    },
  });
  const requests = [];
  const server = https.createServer(
    { cert: readFileSync(fixture.serverCert), key: readFileSync(fixture.serverKey) },
    (req, res) => {
      requests.push(req.url);
      if (req.url === "/releases/latest-vantor.json") {
        res.writeHead(200, { "content-type": "application/json" });
        res.end(manifest);
      } else if (req.url === "/files/vantor") {
        res.writeHead(200, { "content-type": "application/octet-stream", "content-length": bytes.length });
        res.end(bytes);
      } else {
        res.writeHead(404);
        res.end();
      }
    },
  );
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(fixture.port, "127.0.0.1", resolve);
  });
  return {
    requests,
    bytes,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
