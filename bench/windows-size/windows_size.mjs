// Size of the Windows program beside the Linux one, and where vantor.exe's bytes come from: links
// the program again exactly as the build does, into a scratch folder with a link map, and sums the
// map's input sections by the archive (or loose object) each came from.
//   node bench/windows-size/windows_size.mjs [windows build] [linux build] [--objects N]
// `--objects N` also lists the N largest objects with their archive.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";

const positional = [];
let objects = 0;
for (let i = 2; i < process.argv.length; i++) {
  if (process.argv[i] === "--objects") objects = Number(process.argv[++i]);
  else positional.push(process.argv[i]);
}
const windowsBuild = path.resolve(positional[0] ?? "build/windows");
const linuxBuild = path.resolve(positional[1] ?? "build/release");
const exe = "host/vantor.exe";
const linuxProgram = path.join(linuxBuild, "host/vantor");
for (const file of [path.join(windowsBuild, exe), linuxProgram]) {
  if (!existsSync(file)) throw new Error(`${file} is missing: build the windows and release presets first`);
}

// Ninja's link step is `: && <compiler driver> ... -o host/vantor.exe ... && <copy of the loader>`.
const commands = execFileSync("ninja", ["-C", windowsBuild, "-t", "commands", exe], { encoding: "utf8" });
const link = commands
  .split("\n")
  .find((line) => line.includes(` -o ${exe} `))
  ?.replace(/^: && /, "")
  .split(" && ")[0];
if (!link) throw new Error(`no link command for ${exe} in ${windowsBuild}`);
const scratch = mkdtempSync(path.join(os.tmpdir(), "vantor-windows-size-"));
const relinked = path.join(scratch, "vantor.exe");
const mapFile = path.join(scratch, "vantor.map");
execFileSync("sh", ["-c", link.replace(` -o ${exe} `, ` -o ${relinked} -Wl,-Map,${mapFile} `)], {
  cwd: windowsBuild,
  stdio: "inherit",
});
const map = readFileSync(mapFile, "utf8");
const relinkedSize = statSync(relinked).size;
rmSync(scratch, { recursive: true });

const windowsSize = statSync(path.join(windowsBuild, exe)).size;
const linuxSize = statSync(linuxProgram).size;
const mb = (bytes) => (bytes / 1e6).toFixed(2);
console.log(`vantor.exe:    ${mb(windowsSize)} MB`);
console.log(`Linux vantor:  ${mb(linuxSize)} MB`);
console.log(`ratio:         ${(windowsSize / linuxSize).toFixed(2)} (target <= 2)`);
if (relinkedSize !== windowsSize) console.log(`(the link again gave ${mb(relinkedSize)} MB: the build is out of date)`);

// An input section is ` .name  0xADDRESS  0xSIZE  file`, its name on a line of its own when long.
// Sections that take no room in the file (uninitialised data) and debug sections are left out.
/** @type {Map<string, number>} */
const byArchive = new Map();
/** @type {Map<string, number>} */
const byObject = new Map();
let output = "";
let pending = "";
const memoryMap = map.slice(map.indexOf("Linker script and memory map"));
for (const line of memoryMap.split("\n")) {
  const top = /^(\S+)\s/.exec(line);
  if (top) {
    output = top[1];
    continue;
  }
  const name = /^ (\.\S+|COMMON)\s*$/.exec(line);
  if (name) {
    pending = name[1];
    continue;
  }
  const entry = /^ (\.\S+|COMMON)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$/.exec(line);
  const section = entry && (entry[1] ?? pending);
  pending = "";
  if (!entry || !section || output === ".bss" || output.startsWith(".debug") || output === "/DISCARD/") continue;
  const size = parseInt(entry[2], 16);
  if (size === 0) continue;
  const file = entry[3].trim();
  const archive = /^(.*\.a)\((.*)\)$/.exec(file);
  const group = archive ? path.basename(archive[1]) : "(loose objects)";
  byArchive.set(group, (byArchive.get(group) ?? 0) + size);
  const object = archive ? `${path.basename(archive[1])}(${archive[2]})` : path.basename(file);
  byObject.set(object, (byObject.get(object) ?? 0) + size);
}

const kb = (bytes) => (bytes / 1e3).toFixed(1);
const counted = [...byArchive.values()].reduce((a, b) => a + b, 0);
console.log("\n| archive | KB | share |\n|---|---:|---:|");
for (const [group, size] of [...byArchive].sort((a, b) => b[1] - a[1])) {
  console.log(`| ${group} | ${kb(size)} | ${((100 * size) / windowsSize).toFixed(1)} % |`);
}
console.log(`| headers, alignment, linker tables | ${kb(windowsSize - counted)} | ${((100 * (windowsSize - counted)) / windowsSize).toFixed(1)} % |`);
if (objects > 0) {
  console.log(`\n| largest ${objects} objects | KB |\n|---|---:|`);
  for (const [object, size] of [...byObject].sort((a, b) => b[1] - a[1]).slice(0, objects)) {
    console.log(`| ${object} | ${kb(size)} |`);
  }
}
