import type { TraceNode } from "../../api/traces";

/**
 * The call tree rebuilt from the server's flat node list. The list is the tree in pre-order with
 * each node's depth, so a node's subtree is the run of nodes after it up to `end[i]`, and a
 * collapsed node is skipped in one jump: listing what is visible costs one step per shown row.
 */
export interface CallTreeModel {
  nodes: readonly TraceNode[];
  /** Index of the node's parent, -1 for a root. */
  parent: Int32Array;
  /** Depth in the rebuilt tree: a node below a gap in the server's depths sits one level under its parent. */
  level: Int32Array;
  /** Index just past the node's subtree; `end[i] > i + 1` when the node has children. */
  end: Int32Array;
  /** FAILED and FAILED_INSIDE flags per node. */
  marks: Uint8Array;
  /**
   * Where the run broke: the failed nodes below which nothing failed, the deepest first (in the
   * server's order among equals). A failure usually fails every caller up to the run; those are
   * marked, not visited.
   */
  failures: readonly number[];
}

export const FAILED = 1;
/** Some node below this one failed: the path to the failure is marked. */
export const FAILED_INSIDE = 2;

/** Which nodes are open, by index into the model's nodes; replaced, never changed in place. */
export type Expansion = Uint8Array;

export function buildCallTree(nodes: readonly TraceNode[]): CallTreeModel {
  const n = nodes.length;
  const parent = new Int32Array(n);
  const level = new Int32Array(n);
  const end = new Int32Array(n);
  const marks = new Uint8Array(n);
  const failed: number[] = [];
  // The open ancestors of the current node, deepest last.
  const stack: number[] = [];
  for (let i = 0; i < n; i++) {
    const depth = nodes[i].depth;
    while (stack.length > 0 && nodes[stack[stack.length - 1]].depth >= depth) end[stack.pop()!] = i;
    const up = stack.length > 0 ? stack[stack.length - 1] : -1;
    parent[i] = up;
    level[i] = up < 0 ? 0 : level[up] + 1;
    stack.push(i);
    if (nodes[i].status === "failed") {
      marks[i] |= FAILED;
      failed.push(i);
      // Each ancestor is marked once: the walk stops at the first one a failure below already marked.
      for (let a = up; a >= 0 && !(marks[a] & FAILED_INSIDE); a = parent[a]) marks[a] |= FAILED_INSIDE;
    }
  }
  for (const open of stack) end[open] = n;
  const failures = failed.filter((i) => !(marks[i] & FAILED_INSIDE)).sort((a, b) => level[b] - level[a] || a - b);
  return { nodes, parent, level, end, marks, failures };
}

export function hasChildren(model: CallTreeModel, i: number): boolean {
  return model.end[i] > i + 1;
}

/**
 * The indices of the rows shown: every node whose ancestors are all open, in tree order; with
 * `kept`, only the nodes it marks.
 */
export function visibleRows(model: CallTreeModel, expanded: Expansion, kept?: Uint8Array): number[] {
  const rows: number[] = [];
  const n = model.nodes.length;
  for (let i = 0; i < n; ) {
    if (kept && !kept[i]) {
      i = model.end[i];
      continue;
    }
    rows.push(i);
    i = expanded[i] ? i + 1 : model.end[i];
  }
  return rows;
}

/** Marks the given nodes and every ancestor of one, so that a filtered tree keeps its paths. */
export function withAncestors(model: CallTreeModel, nodes: readonly number[]): Uint8Array {
  const kept = new Uint8Array(model.nodes.length);
  for (const i of nodes) for (let a = i; a >= 0 && !kept[a]; a = model.parent[a]) kept[a] = 1;
  return kept;
}

/** The first view: the roots open, so their children show as in the top-level view. */
export function initialExpansion(model: CallTreeModel): Expansion {
  const expanded = new Uint8Array(model.nodes.length);
  for (let i = 0; i < expanded.length; i++) if (model.parent[i] < 0) expanded[i] = 1;
  return expanded;
}

export function expandAll(model: CallTreeModel): Expansion {
  return new Uint8Array(model.nodes.length).fill(1);
}

export function collapseAll(model: CallTreeModel): Expansion {
  return new Uint8Array(model.nodes.length);
}

export function setOpen(expanded: Expansion, i: number, open: boolean): Expansion {
  if (Boolean(expanded[i]) === open) return expanded;
  const next = expanded.slice();
  next[i] = open ? 1 : 0;
  return next;
}

/** Opens every ancestor of node `i`, so that it is shown. */
export function reveal(model: CallTreeModel, expanded: Expansion, i: number): Expansion {
  let next = expanded;
  for (let a = model.parent[i]; a >= 0; a = model.parent[a]) {
    if (!next[a]) {
      if (next === expanded) next = expanded.slice();
      next[a] = 1;
    }
  }
  return next;
}

/** The failure after node `current` in the model's order (the first from anywhere else); -1 when nothing failed. */
export function nextFailed(model: CallTreeModel, current: number): number {
  const { failures } = model;
  if (failures.length === 0) return -1;
  return failures[(failures.indexOf(current) + 1) % failures.length];
}

/** Carries the open nodes over to a rebuilt tree (the trace read again), matching by node id. */
export function carryExpansion(from: CallTreeModel, expanded: Expansion, to: CallTreeModel): Expansion {
  const open = new Set<string>();
  for (let i = 0; i < expanded.length; i++) if (expanded[i]) open.add(from.nodes[i].node_id);
  const next = new Uint8Array(to.nodes.length);
  for (let i = 0; i < next.length; i++) if (open.has(to.nodes[i].node_id)) next[i] = 1;
  return next;
}
