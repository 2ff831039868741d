import type { TraceNode } from "../../api/traces";
import {
  FAILED,
  FAILED_INSIDE,
  buildCallTree,
  carryExpansion,
  collapseAll,
  expandAll,
  initialExpansion,
  nextFailed,
  reveal,
  setOpen,
  visibleRows,
  withAncestors,
} from "./callTreeModel";

const node = (node_id: string, depth: number, status = "done"): TraceNode => ({
  node_id, depth, kind: "tool", duration_ms: null, status,
});

// run ─┬ a ─┬ a1
//      │    └ a2 (failed)
//      └ b ── b1 (depth 3 under a depth-1 parent)
// run2 ── c
const TREE = [
  node("run", 0), node("a", 1), node("a1", 2), node("a2", 2, "failed"), node("b", 1), node("b1", 3),
  node("run2", 0), node("c", 1, "failed"),
];
const ids = (rows: number[]) => rows.map((i) => TREE[i].node_id);

describe("building the tree", () => {
  const model = buildCallTree(TREE);

  it("finds each node's parent and level, bridging a gap in the depths", () => {
    expect([...model.parent]).toEqual([-1, 0, 1, 1, 0, 4, -1, 6]);
    expect([...model.level]).toEqual([0, 1, 2, 2, 1, 2, 0, 1]);
    expect([...model.end]).toEqual([6, 4, 3, 4, 6, 6, 8, 8]);
  });

  it("marks failed nodes and every ancestor of one", () => {
    expect([...model.marks]).toEqual([FAILED_INSIDE, FAILED_INSIDE, 0, FAILED, 0, 0, FAILED_INSIDE, FAILED]);
    expect(model.failures).toEqual([3, 7]);
  });

  it("treats a first node below the top as a root", () => {
    expect([...buildCallTree([node("x", 2), node("y", 3), node("z", 1)]).parent]).toEqual([-1, 0, -1]);
  });
});

describe("collapse state", () => {
  const model = buildCallTree(TREE);

  it.each([
    ["at first the roots are open", initialExpansion(model), ["run", "a", "b", "run2", "c"]],
    ["collapse all leaves the roots", collapseAll(model), ["run", "run2"]],
    ["expand all shows every node", expandAll(model), TREE.map((n) => n.node_id)],
    ["closing a node hides its whole subtree", setOpen(expandAll(model), 0, false), ["run", "run2", "c"]],
    ["a child stays open under a closed parent", setOpen(setOpen(collapseAll(model), 1, true), 0, false), ["run", "run2"]],
  ])("%s", (_, expanded, shown) => {
    expect(ids(visibleRows(model, expanded))).toEqual(shown);
  });

  it("reopening a parent shows a child as it was left", () => {
    const childOpen = setOpen(collapseAll(model), 1, true);
    expect(ids(visibleRows(model, setOpen(childOpen, 0, true)))).toEqual(["run", "a", "a1", "a2", "b", "run2"]);
  });

  it("changes nothing in place", () => {
    const before = collapseAll(model);
    setOpen(before, 0, true);
    reveal(model, before, 3);
    expect([...before]).toEqual(new Array(TREE.length).fill(0));
    expect(setOpen(before, 0, false)).toBe(before);
  });

  it("keeps the open nodes across a rebuilt tree by their ids", () => {
    const open = setOpen(setOpen(collapseAll(model), 0, true), 4, true);
    const rebuilt = buildCallTree([node("new", 0), ...TREE]);
    const shown = visibleRows(rebuilt, carryExpansion(model, open, rebuilt)).map((i) => rebuilt.nodes[i].node_id);
    expect(shown).toEqual(["new", "run", "a", "b", "b1", "run2"]);
  });
});

describe("the path to a failure", () => {
  const model = buildCallTree(TREE);

  it("opens every ancestor of a failed node in one step", () => {
    const shown = visibleRows(model, reveal(model, collapseAll(model), 3));
    expect(ids(shown)).toEqual(["run", "a", "a1", "a2", "b", "run2"]);
  });

  it.each([
    [-1, 3],
    [0, 3],
    [3, 7],
    [7, 3],
  ])("after node %i the next failed node is %i", (after, next) => {
    expect(nextFailed(model, after)).toBe(next);
  });

  it("goes to the deepest failure first: a caller whose failing callee the server lists beside it comes later", () => {
    // The sub-agent is listed at the depth of the agent that called it, so the agent's own
    // failure has nothing failed below it in the tree.
    const tree = buildCallTree([
      node("run", 0, "failed"), node("meta", 1, "failed"), node("plan", 2), node("sub", 1, "failed"), node("tool", 2, "failed"),
    ]);
    expect(tree.failures).toEqual([4, 1]);
    expect([nextFailed(tree, -1), nextFailed(tree, 4), nextFailed(tree, 1)]).toEqual([4, 1, 4]);
  });

  it("goes where the run broke, past the callers that failed with it", () => {
    const chain = buildCallTree([node("run", 0, "failed"), node("agent", 1, "failed"), node("tool", 2, "failed"), node("other", 1, "failed")]);
    expect(chain.failures).toEqual([2, 3]);
    expect([nextFailed(chain, -1), nextFailed(chain, 2), nextFailed(chain, 3)]).toEqual([2, 3, 2]);
    expect([...chain.marks]).toEqual([FAILED | FAILED_INSIDE, FAILED | FAILED_INSIDE, FAILED, FAILED]);
  });

  it("finds none in a tree without failures", () => {
    expect(nextFailed(buildCallTree([node("x", 0)]), -1)).toBe(-1);
  });
});

describe("30,000 nodes", () => {
  // The quickest of a few rounds, so that a busy machine does not decide the result.
  const quickest = (fn: () => void) => {
    let best = Infinity;
    for (let round = 0; round < 3; round++) {
      const t0 = performance.now();
      fn();
      best = Math.min(best, performance.now() - t0);
    }
    return best;
  };

  // A chain as deep as it is long is the worst case for anything that walks up or across the
  // tree per node; a failure at the bottom marks every ancestor.
  it.each([
    ["a chain as deep as it is long", (i: number) => i],
    ["a wide tree", (i: number) => (i === 0 ? 0 : 1 + (i % 3))],
  ])("%s is built, expanded and flattened in linear time", (_, depthOf) => {
    const nodes = (count: number) =>
      Array.from({ length: count }, (_, i) => node(`n${i}`, depthOf(i), i === count - 1 ? "failed" : "done"));
    const work = (list: TraceNode[]) => () => {
      const model = buildCallTree(list);
      expect(visibleRows(model, expandAll(model))).toHaveLength(list.length);
      expect(visibleRows(model, reveal(model, collapseAll(model), nextFailed(model, -1))).at(-1)).toBe(list.length - 1);
    };
    // Quadratic work over a 30,000-deep chain is some 450 million steps, seconds of work; linear
    // work takes milliseconds. The quickest round keeps a busy machine or a cold start out of it.
    expect(quickest(work(nodes(30_000)))).toBeLessThan(250);
  });
});

describe("a tree narrowed to some nodes", () => {
  const model = buildCallTree(TREE);

  it.each([
    ["a deep node keeps the path to it", [3], expandAll(model), ["run", "a", "a2"]],
    ["nodes in two roots", [5, 7], expandAll(model), ["run", "b", "b1", "run2", "c"]],
    ["a closed node still hides what it holds", [3], setOpen(expandAll(model), 1, false), ["run", "a"]],
    ["nothing kept, nothing shown", [], expandAll(model), []],
  ])("%s", (_, nodes, expanded, shown) => {
    expect(ids(visibleRows(model, expanded, withAncestors(model, nodes)))).toEqual(shown);
  });
});
