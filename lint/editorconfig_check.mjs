// Holds every file named on the command line to the .editorconfig that applies to it: UTF-8
// without a byte order mark, LF line ends, a final newline, no trailing blanks, spaces for
// indentation. Prints one line per fault and exits with 1 if there was any.
import { readFileSync } from "node:fs";
import { parseSync } from "editorconfig";

const faults = [];
for (const file of process.argv.slice(2)) {
  const rules = parseSync(file);
  const bytes = readFileSync(file);
  const fault = (line, what) => faults.push(`${file}:${line}: ${what}`);
  if (rules.charset === "utf-8") {
    if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) fault(1, "byte order mark");
    try {
      new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    } catch {
      fault(1, "not UTF-8");
      continue;
    }
  }
  const text = bytes.toString("utf8");
  if (rules.insert_final_newline === true && text.length > 0 && !text.endsWith("\n")) fault("end", "no final newline");
  text.split("\n").forEach((line, i) => {
    if (rules.end_of_line === "lf" && line.endsWith("\r")) fault(i + 1, "CR line end");
    if (rules.trim_trailing_whitespace === true && /[ \t]\r?$/.test(line)) fault(i + 1, "trailing blanks");
    if (rules.indent_style === "space" && line.startsWith("\t")) fault(i + 1, "tab indentation");
  });
}
for (const f of faults) console.log(f);
process.exit(faults.length ? 1 : 0);
