import type { TraceNode } from "../../api/traces";
import { alignTrees, startAlignment, type Alignment } from "./alignTrees";

let serial = 0;
/** "name", "name@depth", "name!" (failed) or "name:ms" (duration), combinable: "plan@2!:900". */
function node(spec: string): TraceNode {
  const [, label, depth, failed, ms] = /^([^@!:]+)(?:@(\d+))?(!)?(?::(\d+))?$/.exec(spec)!;
  return {
    node_id: `n${serial++}`,
    depth: depth ? Number(depth) : 1,
    kind: "tool",
    label,
    duration_ms: ms ? Number(ms) : 100,
    status: failed ? "failed" : "done",
  };
}
const nodes = (specs: string) => (specs ? specs.split(" ").map(node) : []);

const SIGNS = { same: "=", changed: "~", added: "+", removed: "-" } as const;
/** Each row as its sign and the name of the node it shows (the candidate's when it has one). */
function shown(left: TraceNode[], right: TraceNode[], alignment: Alignment): string[] {
  return alignment.rows.map((row) => `${SIGNS[row.kind]} ${(row.right >= 0 ? right[row.right] : left[row.left]).label}`);
}

describe("aligning two call trees", () => {
  it.each([
    ["identical", "a b c", "a b c", ["= a", "= b", "= c"], []],
    ["one step inserted", "a b c", "a x b c", ["= a", "+ x", "= b", "= c"], [1]],
    ["one step deleted", "a b c", "a c", ["= a", "- b", "= c"], [1]],
    ["a status that changed", "a b c", "a b! c", ["= a", "~ b", "= c"], [1]],
    ["a call much slower", "a b:100 c", "a b:900 c", ["= a", "~ b", "= c"], [1]],
    ["timing noise is no change", "a b:1000 c:10", "a b:1040 c:45", ["= a", "= b", "= c"], []],
    ["a duration gone missing", "a b:100", "a b", ["= a", "= b"], []],
    [
      "a moved block: the longer part stays matched",
      "a b c d e f",
      "a e f b c d",
      ["= a", "+ e", "+ f", "= b", "= c", "= d", "- e", "- f"],
      [1, 6],
    ],
    ["same name at another depth is another node", "a b@1 c", "a b@2 c", ["= a", "- b", "+ b", "= c"], [1]],
    ["both empty", "", "", [], []],
    ["baseline empty", "", "a b", ["+ a", "+ b"], [0]],
    ["candidate empty", "a b", "", ["- a", "- b"], [0]],
    [
      "repeated names, no unique anchor",
      "llm tool llm tool llm tool",
      "llm tool llm llm tool",
      ["= llm", "= tool", "= llm", "- tool", "= llm", "= tool"],
      [3],
    ],
    ["separate differences are separate stops", "a b c d e", "a x b c e!", ["= a", "+ x", "= b", "= c", "- d", "~ e"], [1, 4]],
  ])("%s", (_, before, after, rows, differences) => {
    const left = nodes(before);
    const right = nodes(after);
    const alignment = alignTrees(left, right);
    expect(shown(left, right, alignment)).toEqual(rows);
    expect(alignment.differences).toEqual(differences);
  });

  it("gives the duration delta of matched rows, none where a side has no duration", () => {
    const left = nodes("a:100 b:300");
    const right = [node("a:250"), { ...node("b"), duration_ms: null }];
    expect(alignTrees(left, right).rows.map((row) => row.delta)).toEqual([150, null]);
  });

  it("matches the runs' own nodes whatever their sessions call them, but nothing else of another name", () => {
    const run = (label: string): TraceNode => ({ ...node("x@0"), kind: "run", label });
    const left = [run("基线 · 进化 1"), node("plan")];
    const right = [run("候选 · 进化 1"), node("draft")];
    expect(alignTrees(left, right).rows.map((row) => row.kind)).toEqual(["same", "removed", "added"]);
  });

  it("a node whose status changed is marked even when its time stayed", () => {
    const alignment = alignTrees(nodes("a!:100"), nodes("a:100"));
    expect(alignment.rows[0]).toMatchObject({ kind: "changed", left: 0, right: 0, delta: 0 });
  });
});

describe("large traces", () => {
  const SIZE = 30_000;
  /** A long agent loop: the same few names over and over, as real runs repeat their steps. */
  function loop(size: number): TraceNode[] {
    const names = ["agent@1", "llm@2", "search@2", "llm@2", "write@2"];
    return Array.from({ length: size }, (_, i) => node(i === 0 ? "run@0" : names[i % names.length]));
  }

  it("aligns two 30,000-node runs with scattered differences in about linear work", () => {
    const left = loop(SIZE);
    const right = left.map((n) => ({ ...n }));
    // Twenty steps dropped, twenty inserted, fifty failures, spread over the run.
    for (let k = 0; k < 20; k++) right.splice(1000 + k * 1400, 1);
    for (let k = 0; k < 20; k++) right.splice(1500 + k * 1400, 0, node("retry@2"));
    for (let k = 0; k < 50; k++) {
      const at = 700 + k * 500;
      right[right[at].label === "retry" ? at + 1 : at].status = "failed";
    }
    const alignment = alignTrees(left, right);
    const count = (kind: string) => alignment.rows.filter((row) => row.kind === kind).length;
    expect(count("removed")).toBe(20);
    expect(count("added")).toBe(20);
    expect(count("same") + count("changed")).toBe(SIZE - 20);
    expect(count("changed")).toBe(50);
    expect(alignment.work).toBeLessThan(60 * 2 * SIZE);
  });

  it("gives up on two wholly different runs in bounded work, showing one removed and the other added", () => {
    const left = Array.from({ length: SIZE }, (_, i) => node(`a${i % 7}`));
    const right = Array.from({ length: SIZE }, (_, i) => node(`b${i % 5}`));
    const alignment = alignTrees(left, right);
    expect(alignment.rows).toHaveLength(2 * SIZE);
    expect(alignment.rows.slice(0, SIZE).every((row) => row.kind === "removed")).toBe(true);
    expect(alignment.work).toBeLessThan(70 * 2 * SIZE);
  });

  it("keeps unique steps as anchors, so a large reordered run still matches most rows", () => {
    const left = Array.from({ length: SIZE }, (_, i) => node(`step${i}`));
    // The second half moved in front of the first.
    const right = left.slice(SIZE / 2).concat(left.slice(0, SIZE / 2));
    const alignment = alignTrees(left, right);
    expect(alignment.rows.filter((row) => row.kind === "same")).toHaveLength(SIZE / 2);
    expect(alignment.work).toBeLessThan(20 * 2 * SIZE);
  });
});

describe("aligning a slice at a time", () => {
  it("comes to the same rows as aligning at once, and only at the end", () => {
    const left = Array.from({ length: 3000 }, (_, i) => node(`s${i % 11}`));
    const right = left.filter((_, i) => i % 97 !== 5).map((n, i) => (i % 300 === 0 ? { ...n, status: "failed" } : n));
    const job = startAlignment(left, right);
    let slices = 1;
    let alignment = job.step(500);
    for (; !alignment; slices++) alignment = job.step(500);
    expect(slices).toBeGreaterThan(1);
    expect(alignment).toEqual(alignTrees(left, right));
  });

  it("spends about the steps it is given per slice, even on one long gap without anchors", () => {
    const left = Array.from({ length: 6000 }, (_, i) => node(`s${i % 11}`));
    const right = left.filter((_, i) => i % 211 !== 7);
    const nodeCount = left.length + right.length;
    const job = startAlignment(left, right);
    // Steps enough to read every node, nothing left to align with.
    expect(job.step(4 * nodeCount)).toBeNull();
    let slices = 1;
    let alignment = job.step(500);
    for (; !alignment; slices++) alignment = job.step(500);
    // Only the pass looking for anchors over both whole runs is taken in one go.
    expect(slices).toBeGreaterThan((alignment.work - 2 * nodeCount) / 2000);
  });

  it("reads the nodes a slice at a time, none before the first slice", () => {
    let reads = 0;
    const counted = (n: TraceNode): TraceNode => ({
      ...n,
      get depth() {
        reads++;
        return n.depth;
      },
    });
    const plain = Array.from({ length: 3000 }, (_, i) => node(`s${i % 11}`));
    const left = plain.map(counted);
    const right = plain.map(counted);
    const job = startAlignment(left, right);
    expect(reads).toBe(0);
    job.step(500);
    expect(reads).toBeLessThanOrEqual(500);
  });
});
