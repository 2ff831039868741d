// Where the console's script bytes go: builds the web console with source maps into a scratch
// folder and attributes every byte of each emitted script to the source file it came from, then
// sums by package (node_modules) and by our own folders under web/src.
//   node bench/bundle/bundle_map.mjs [--markdown]
// Gzip figures per group are the group's share of its script's raw bytes applied to that script's
// gzip size: an estimate (gzip works across groups), but the per-script totals are exact.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../web");
const markdown = process.argv.includes("--markdown");

const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const digit = Object.fromEntries([...BASE64].map((c, i) => [c, i]));

/** Decodes one segment of base64 VLQ numbers. */
function decodeSegment(text) {
  const values = [];
  let value = 0;
  let shift = 0;
  for (const c of text) {
    const d = digit[c];
    value += (d & 31) << shift;
    if (d & 32) shift += 5;
    else {
      values.push(value & 1 ? -(value >>> 1) : value >>> 1);
      value = 0;
      shift = 0;
    }
  }
  return values;
}

/** Raw bytes of `code` per source of `map`; bytes no mapping covers count as "(unmapped)". */
function bytesBySource(code, map) {
  const lines = code.split("\n");
  const totals = new Map();
  const add = (name, n) => totals.set(name, (totals.get(name) ?? 0) + n);
  let source = 0;
  map.mappings.split(";").forEach((lineMappings, lineIndex) => {
    const line = lines[lineIndex] ?? "";
    // Columns count UTF-16 units; bytes are what the window downloads and parses.
    const segments = lineMappings ? lineMappings.split(",").map(decodeSegment) : [];
    let column = 0;
    const starts = [];
    for (const s of segments) {
      column += s[0];
      if (s.length >= 4) source += s[1];
      starts.push({ column, source: s.length >= 4 ? source : -1 });
      // The remaining fields (source line and column, name) are irrelevant to attribution.
    }
    const lineBytes = (from, to) => Buffer.byteLength(line.slice(from, to));
    if (starts.length === 0) return add("(unmapped)", lineBytes(0) + 1);
    add("(unmapped)", lineBytes(0, starts[0].column));
    starts.forEach((s, i) => {
      const to = i + 1 < starts.length ? starts[i + 1].column : line.length;
      add(s.source < 0 ? "(unmapped)" : map.sources[s.source], lineBytes(s.column, to) + (i + 1 === starts.length ? 1 : 0));
    });
  });
  return totals;
}

/** The group a source belongs to: its package, or its folder under web/src. */
function groupOf(source) {
  const modules = source.lastIndexOf("node_modules/");
  if (modules >= 0) {
    const parts = source.slice(modules + "node_modules/".length).split("/");
    return parts[0].startsWith("@") ? `${parts[0]}/${parts[1]}` : parts[0];
  }
  const ours = source.indexOf("src/");
  if (ours >= 0) {
    const parts = source.slice(ours).split("/");
    return parts.length > 2 ? `web/${parts.slice(0, parts[1] === "pages" && parts.length > 3 ? 3 : 2).join("/")}` : "web/src";
  }
  return source;
}

const out = mkdtempSync(path.join(os.tmpdir(), "vantor-bundle-map-"));
try {
  const build = spawnSync("npx", ["vite", "build", "--sourcemap", "--outDir", out, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: web,
    stdio: ["ignore", "inherit", "inherit"],
  });
  if (build.status !== 0) process.exit(build.status ?? 1);
  const scripts = readdirSync(path.join(out, "assets")).filter((f) => f.endsWith(".js"));
  const html = readFileSync(path.join(out, "index.html"), "utf8");
  const groups = new Map();
  const chunkRows = [];
  for (const file of scripts) {
    const code = readFileSync(path.join(out, "assets", file), "utf8");
    const map = JSON.parse(readFileSync(path.join(out, "assets", `${file}.map`), "utf8"));
    // The map's own comment at the end is not shipped to the window.
    const shipped = code.replace(/\n?\/\/# sourceMappingURL=.*\s*$/, "");
    const raw = Buffer.byteLength(shipped);
    const gzip = gzipSync(shipped, { level: 9 }).length;
    chunkRows.push({ file, raw, gzip, first: html.includes(`/assets/${file}`) });
    for (const [source, bytes] of bytesBySource(shipped, map)) {
      const name = groupOf(source);
      const g = groups.get(name) ?? { raw: 0, gzip: 0, first: 0 };
      g.raw += bytes;
      if (html.includes(`/assets/${file}`)) g.first += (bytes / raw) * gzip;
      g.gzip += (bytes / raw) * gzip;
      groups.set(name, g);
    }
  }
  const kb = (n) => (n / 1000).toFixed(1);
  const rows = [...groups].sort((a, b) => b[1].raw - a[1].raw);
  const total = chunkRows.reduce((t, c) => ({ raw: t.raw + c.raw, gzip: t.gzip + c.gzip }), { raw: 0, gzip: 0 });
  const first = chunkRows.filter((c) => c.first);
  if (markdown) {
    console.log("| script | KB raw | KB gzip |\n|---|---:|---:|");
    for (const c of chunkRows.sort((a, b) => b.raw - a.raw))
      console.log(`| ${c.first ? "first: " : ""}${c.file.replace(/-[\w-]{8}\.js$/, ".js")} | ${kb(c.raw)} | ${kb(c.gzip)} |`);
    console.log(`| all ${chunkRows.length} | ${kb(total.raw)} | ${kb(total.gzip)} |\n`);
    console.log("| package or folder | KB raw | KB gzip (est.) | of which in the first script |\n|---|---:|---:|---:|");
    const small = rows.filter(([, g]) => g.raw < 4000);
    for (const [name, g] of rows) if (g.raw >= 4000) console.log(`| ${name} | ${kb(g.raw)} | ${kb(g.gzip)} | ${kb(g.first)} |`);
    const rest = small.reduce((t, [, g]) => ({ raw: t.raw + g.raw, gzip: t.gzip + g.gzip, first: t.first + g.first }), {
      raw: 0,
      gzip: 0,
      first: 0,
    });
    console.log(`| ${small.length} smaller ones | ${kb(rest.raw)} | ${kb(rest.gzip)} | ${kb(rest.first)} |`);
  } else {
    for (const c of chunkRows.sort((a, b) => b.raw - a.raw))
      console.log(`${c.first ? "first" : "     "} ${c.file.padEnd(40)} ${kb(c.raw).padStart(7)} KB raw ${kb(c.gzip).padStart(6)} KB gzip`);
    console.log(`first script(s): ${kb(first.reduce((t, c) => t + c.gzip, 0))} KB gzip; all: ${kb(total.raw)} KB raw, ${kb(total.gzip)} KB gzip\n`);
    for (const [name, g] of rows) console.log(`${name.padEnd(44)} ${kb(g.raw).padStart(7)} KB raw ${kb(g.gzip).padStart(6)} KB gzip (est.), ${kb(g.first).padStart(6)} in the first`);
  }
} finally {
  rmSync(out, { recursive: true, force: true });
}
