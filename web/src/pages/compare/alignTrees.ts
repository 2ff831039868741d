import type { TraceNode } from "../../api/traces";
import { nodeName } from "../trace/traceDisplay";

/**
 * How one row of the aligned trees relates its two sides: the same node on both, the same node
 * run differently, or a node only the candidate (added) or only the baseline (removed) has.
 */
export type RowKind = "same" | "changed" | "added" | "removed";

export interface AlignedRow {
  kind: RowKind;
  /** Index into the baseline's nodes, -1 for an added row. */
  left: number;
  /** Index into the candidate's nodes, -1 for a removed row. */
  right: number;
  /** Candidate's duration less the baseline's, in ms; null unless both sides have one. */
  delta: number | null;
}

export interface Alignment {
  rows: AlignedRow[];
  /** Row index where each run of differing rows begins, ascending: the stops of "next difference". */
  differences: number[];
  /** Steps spent aligning; bounded by the traces' sizes, whatever they hold. */
  work: number;
}

/**
 * Timing noise is no difference: a matched node counts as changed by its duration only when it
 * moved by at least this much and by this share of the baseline's time.
 */
const MIN_DURATION_CHANGE_MS = 50;
const MIN_DURATION_CHANGE_SHARE = 0.1;

/** Gaps between anchors are aligned by edit distance up to this many edits, then given up on. */
const MAX_EDITS = 1000;
/** Steps per node of the two traces; past it, what is left unaligned shows as removed then added. */
const WORK_PER_NODE = 64;
const MIN_WORK = 200_000;

function durationChanged(before: number | null, after: number | null): boolean {
  if (before == null || after == null) return (before == null) !== (after == null);
  const change = Math.abs(after - before);
  return change >= MIN_DURATION_CHANGE_MS && change >= before * MIN_DURATION_CHANGE_SHARE;
}

/** Interning a node builds and hashes a string: it costs about this many alignment steps. */
const STEPS_PER_KEY = 4;

/**
 * Each node's (depth, kind, name) as a small integer, equal integers for equal keys on either
 * side; the baseline's nodes first, then the candidate's, a bounded number at a time.
 */
class KeyInterner {
  readonly a: Int32Array;
  readonly b: Int32Array;
  private readonly ids = new Map<string, number>();
  private done = 0;

  constructor(
    private readonly left: readonly TraceNode[],
    private readonly right: readonly TraceNode[],
  ) {
    this.a = new Int32Array(left.length);
    this.b = new Int32Array(right.length);
  }

  get keyCount(): number {
    return this.ids.size;
  }

  /** Interns up to `count` more nodes; how many it interned. */
  advance(count: number): number {
    const { left, right, ids } = this;
    const from = this.done;
    const until = Math.min(left.length + right.length, from + count);
    for (; this.done < until; this.done++) {
      const onLeft = this.done < left.length;
      const node = onLeft ? left[this.done] : right[this.done - left.length];
      // A run's own node is named for its session, which differs between any two runs.
      const key = `${node.depth}\u0000${node.kind}\u0000${node.kind === "run" ? "" : nodeName(node)}`;
      let id = ids.get(key);
      if (id === undefined) ids.set(key, (id = ids.size));
      if (onLeft) this.a[this.done] = id;
      else this.b[this.done - left.length] = id;
    }
    return until - from;
  }

  get complete(): boolean {
    return this.done === this.left.length + this.right.length;
  }
}

/** The pairs' longest run ascending in both positions (pairs come ascending in `at`). */
function longestIncreasing(pairs: Array<[number, number]>): Array<[number, number]> {
  // tails[k]: the pair ending the best run of length k + 1 found so far (smallest second position).
  const tails: number[] = [];
  const before = new Int32Array(pairs.length);
  for (let p = 0; p < pairs.length; p++) {
    const value = pairs[p][1];
    let low = 0;
    let high = tails.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (pairs[tails[middle]][1] < value) low = middle + 1;
      else high = middle;
    }
    before[p] = low > 0 ? tails[low - 1] : -1;
    tails[low] = p;
  }
  const run: Array<[number, number]> = [];
  for (let p = tails.length > 0 ? tails[tails.length - 1] : -1; p >= 0; p = before[p]) run.push(pairs[p]);
  return run.reverse();
}

type Edit = [left: number, right: number];

/** A shortest-edit search on the range a0..a1 × b0..b1, rounds 0..d-1 done. */
interface Search {
  a0: number;
  a1: number;
  b0: number;
  b1: number;
  maxEdits: number;
  d: number;
  v: Int32Array;
  rounds: Int32Array[];
}

/**
 * Aligns the two sequences of keys: an edit list of [left, right] pairs in order, -1 on the side
 * that lacks the node. Runs that match at the ends are taken as they are; the rest is split at keys
 * that occur exactly once on each side (in an order both sides agree on), and what lies between is
 * aligned by the shortest edit script, up to a bounded number of edits.
 */
class Aligner {
  work = 0;
  readonly edits: Edit[] = [];
  private readonly countA: Int32Array;
  private readonly countB: Int32Array;
  private readonly atB: Int32Array;
  private readonly budget: number;

  constructor(
    private readonly a: Int32Array,
    private readonly b: Int32Array,
    keyCount: number,
  ) {
    this.countA = new Int32Array(keyCount);
    this.countB = new Int32Array(keyCount);
    this.atB = new Int32Array(keyCount);
    this.budget = Math.max(MIN_WORK, (a.length + b.length) * WORK_PER_NODE);
    this.ranges = [[0, a.length, 0, b.length]];
  }

  /** Ranges still to align, the next one last; an anchor is a range of one matched pair. */
  private readonly ranges: Array<[number, number, number, number]>;

  /** Aligns ranges until about `slice` more steps are spent; true once everything is aligned. */
  advance(slice: number): boolean {
    const until = this.work + slice;
    while (this.work < until) {
      if (this.search) this.continueSearch(until);
      else if (this.ranges.length > 0) {
        const [a0, a1, b0, b1] = this.ranges.pop()!;
        this.alignRange(a0, a1, b0, b1, this.ranges);
      } else break;
    }
    return this.search === null && this.ranges.length === 0;
  }

  /**
   * The edit search under way on a gap; it runs a round at a time, since one long gap can take
   * most of the steps, and nothing else is aligned until it ends (edits are pushed in order).
   */
  private search: Search | null = null;

  private alignRange(a0: number, a1: number, b0: number, b1: number, ranges: Array<[number, number, number, number]>): void {
    const { a, b } = this;
    let start = 0;
    while (a0 + start < a1 && b0 + start < b1 && a[a0 + start] === b[b0 + start]) start++;
    for (let k = 0; k < start; k++) this.edits.push([a0 + k, b0 + k]);
    a0 += start;
    b0 += start;
    let tail = 0;
    while (a1 - tail > a0 && b1 - tail > b0 && a[a1 - tail - 1] === b[b1 - tail - 1]) tail++;
    this.work += start + tail + 1;
    if (tail > 0) ranges.push([a1 - tail, a1, b1 - tail, b1]);
    a1 -= tail;
    b1 -= tail;
    if (a0 === a1 || b0 === b1 || this.work > this.budget) {
      this.giveUp(a0, a1, b0, b1);
      return;
    }
    const anchors = this.uniqueAnchors(a0, a1, b0, b1);
    if (anchors.length === 0) {
      this.search = this.startSearch(a0, a1, b0, b1);
      return;
    }
    // The gaps and anchors pushed last-first, so that they are aligned in order.
    let nextA = a1;
    let nextB = b1;
    for (let k = anchors.length - 1; k >= 0; k--) {
      const [i, j] = anchors[k];
      ranges.push([i + 1, nextA, j + 1, nextB]);
      ranges.push([i, i + 1, j, j + 1]);
      nextA = i;
      nextB = j;
    }
    ranges.push([a0, nextA, b0, nextB]);
  }

  /** Pairs of positions of keys found once in each range, the longest run both sides order alike. */
  private uniqueAnchors(a0: number, a1: number, b0: number, b1: number): Array<[number, number]> {
    const { a, b, countA, countB, atB } = this;
    for (let i = a0; i < a1; i++) countA[a[i]]++;
    for (let j = b0; j < b1; j++) {
      countB[b[j]]++;
      atB[b[j]] = j;
    }
    const pairs: Array<[number, number]> = [];
    for (let i = a0; i < a1; i++) if (countA[a[i]] === 1 && countB[a[i]] === 1) pairs.push([i, atB[a[i]]]);
    for (let i = a0; i < a1; i++) countA[a[i]] = 0;
    for (let j = b0; j < b1; j++) countB[b[j]] = 0;
    this.work += 2 * (a1 - a0 + b1 - b0) + pairs.length * Math.ceil(Math.log2(pairs.length + 1));
    return longestIncreasing(pairs);
  }

  /** The shortest edit script of the range by the greedy diagonal search, up to an edit cap. */
  private startSearch(a0: number, a1: number, b0: number, b1: number): Search {
    const n = a1 - a0;
    const m = b1 - b0;
    const left = this.budget - this.work;
    const maxEdits = Math.max(0, Math.min(n + m, MAX_EDITS, Math.floor(left / (n + m))));
    return { a0, a1, b0, b1, maxEdits, d: 0, v: new Int32Array(2 * maxEdits + 3), rounds: [] };
  }

  /** Runs rounds of the search until about `until` steps are spent; ends it when found or past the cap. */
  private continueSearch(until: number): void {
    const { a, b } = this;
    const search = this.search!;
    const { a0, a1, b0, b1, maxEdits, v, rounds } = search;
    const n = a1 - a0;
    const m = b1 - b0;
    const offset = maxEdits + 1;
    // v after each round d, for the diagonals -d..d: what the way back reads.
    for (; search.d <= maxEdits && this.work < until; search.d++) {
      const d = search.d;
      for (let k = -d; k <= d; k += 2) {
        let x = k === -d || (k !== d && v[offset + k - 1] < v[offset + k + 1]) ? v[offset + k + 1] : v[offset + k - 1] + 1;
        let y = x - k;
        const from = x;
        while (x < n && y < m && a[a0 + x] === b[b0 + y]) {
          x++;
          y++;
        }
        this.work += 1 + x - from;
        v[offset + k] = x;
        if (x >= n && y >= m) {
          rounds.push(v.slice(offset - d, offset + d + 1));
          this.search = null;
          this.walkBack(rounds, a0, b0, n, m);
          return;
        }
      }
      rounds.push(v.slice(offset - d, offset + d + 1));
    }
    if (search.d > maxEdits) {
      this.search = null;
      this.giveUp(a0, a1, b0, b1);
    }
  }

  private walkBack(rounds: Int32Array[], a0: number, b0: number, n: number, m: number): void {
    const reversed: Edit[] = [];
    let x = n;
    let y = m;
    for (let d = rounds.length - 1; d > 0; d--) {
      const previous = rounds[d - 1];
      const k = x - y;
      const at = (diagonal: number) => previous[diagonal + d - 1];
      const down = k === -d || (k !== d && at(k - 1) < at(k + 1));
      const fromK = down ? k + 1 : k - 1;
      const fromX = at(fromK);
      const fromY = fromX - fromK;
      while (x > fromX && y > fromY) reversed.push([a0 + --x, b0 + --y]);
      if (down) reversed.push([-1, b0 + fromY]);
      else reversed.push([a0 + fromX, -1]);
      x = fromX;
      y = fromY;
    }
    while (x > 0 && y > 0) reversed.push([a0 + --x, b0 + --y]);
    this.work += reversed.length;
    for (let k = reversed.length - 1; k >= 0; k--) this.edits.push(reversed[k]);
  }

  private giveUp(a0: number, a1: number, b0: number, b1: number): void {
    for (let i = a0; i < a1; i++) this.edits.push([i, -1]);
    for (let j = b0; j < b1; j++) this.edits.push([-1, j]);
    this.work += a1 - a0 + b1 - b0;
  }
}

/** An alignment done a slice at a time, so that a large one leaves the page responsive meanwhile. */
export interface AlignmentJob {
  /** Spends about `slice` more steps; the alignment once it is complete, null before. */
  step(slice: number): Alignment | null;
}

/** The two call trees in tree order, aligned row by row on each node's (depth, kind, name). */
export function startAlignment(left: readonly TraceNode[], right: readonly TraceNode[]): AlignmentJob {
  const keys = new KeyInterner(left, right);
  let aligner: Aligner | null = null;
  return {
    step(slice) {
      if (!aligner) {
        slice -= keys.advance(Math.ceil(slice / STEPS_PER_KEY)) * STEPS_PER_KEY;
        if (!keys.complete) return null;
        aligner = new Aligner(keys.a, keys.b, keys.keyCount);
      }
      return slice > 0 && aligner.advance(slice) ? rowsOf(left, right, aligner) : null;
    },
  };
}

export function alignTrees(left: readonly TraceNode[], right: readonly TraceNode[]): Alignment {
  return startAlignment(left, right).step(Infinity)!;
}

function rowsOf(left: readonly TraceNode[], right: readonly TraceNode[], aligner: Aligner): Alignment {
  const rows: AlignedRow[] = aligner.edits.map(([i, j]) => {
    if (j < 0) return { kind: "removed", left: i, right: -1, delta: null };
    if (i < 0) return { kind: "added", left: -1, right: j, delta: null };
    const before = left[i];
    const after = right[j];
    const delta = before.duration_ms != null && after.duration_ms != null ? after.duration_ms - before.duration_ms : null;
    const changed = before.status !== after.status || durationChanged(before.duration_ms, after.duration_ms);
    return { kind: changed ? "changed" : "same", left: i, right: j, delta };
  });
  const differences: number[] = [];
  rows.forEach((row, k) => {
    if (row.kind !== "same" && (k === 0 || rows[k - 1].kind === "same")) differences.push(k);
  });
  return { rows, differences, work: aligner.work };
}
