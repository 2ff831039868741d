import type { TraceEvent } from "../../api/traces";
import { textOf } from "../common/shapes";

/** The fields the event search looks in, as the lines show them. */
const SEARCHED = ["agent_name", "tool_name", "error"] as const;

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** A case-insensitive matcher for the search text, or null for an empty search. */
export function searchPattern(text: string): RegExp | null {
  const trimmed = text.trim();
  return trimmed ? new RegExp(escapeRegExp(trimmed), "iu") : null;
}

export function eventMatches(event: TraceEvent, pattern: RegExp): boolean {
  return SEARCHED.some((field) => pattern.test(textOf(event[field])));
}

/** `text` cut into pieces, each marked whether it matches the search (for highlighting). */
export function matchPieces(text: string, pattern: RegExp | null): Array<{ text: string; match: boolean }> {
  if (!pattern || !text) return [{ text, match: false }];
  const global = new RegExp(pattern.source, "giu");
  const pieces: Array<{ text: string; match: boolean }> = [];
  let at = 0;
  for (const found of text.matchAll(global)) {
    if (found.index > at) pieces.push({ text: text.slice(at, found.index), match: false });
    pieces.push({ text: found[0], match: true });
    at = found.index + found[0].length;
  }
  if (at < text.length) pieces.push({ text: text.slice(at), match: false });
  return pieces;
}

/** The first position in sorted `list` not below `value`. */
export function lowerBound(list: readonly number[], value: number, count = list.length): number {
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (list[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
}

/**
 * The match after (`step` 1) or before (-1) the event at position `from`, wrapping round at the
 * ends; -1 when nothing matches. `from` -1 stands for no cursor: the first or the last match.
 */
export function stepMatch(matches: readonly number[], count: number, from: number, step: 1 | -1): number {
  if (count === 0) return -1;
  if (from < 0) return step === 1 ? matches[0] : matches[count - 1];
  if (step === 1) {
    const after = lowerBound(matches, from + 1, count);
    return matches[after < count ? after : 0];
  }
  const before = lowerBound(matches, from, count) - 1;
  return matches[before >= 0 ? before : count - 1];
}

/** One moment of the event list, as the view draws it. Positions index `event`. */
export interface EventListView {
  total: number;
  event(position: number): TraceEvent;
  /** Events per type, in the order the types first appeared. */
  counts: ReadonlyMap<string, number>;
  /** Positions of the events the type filter lets through, ascending; the first `rowCount` count. */
  rows: readonly number[];
  rowCount: number;
  /** Positions of the shown events that match the search, ascending; the first `matchCount` count. */
  matches: readonly number[];
  matchCount: number;
  pattern: RegExp | null;
}

/**
 * Every event of a trace, the loaded ones followed by the live ones, with the type filter and
 * the search applied. Live events only ever append, so each update looks at the new events
 * alone: a long run's 100,000 events are filtered and searched once, not once per frame.
 * A new filter or search goes over the whole list once; a reloaded trace starts afresh.
 */
export class EventIndex {
  private held: readonly TraceEvent[] | null = null;
  private live: readonly TraceEvent[] = [];
  private events: TraceEvent[] = [];
  private counts = new Map<string, number>();
  private types: ReadonlySet<string> = new Set();
  private text = "";
  private pattern: RegExp | null = null;
  private rows: number[] = [];
  private matches: number[] = [];

  update(held: readonly TraceEvent[], live: readonly TraceEvent[], types: ReadonlySet<string>, text: string): EventListView {
    const appended = held === this.held && live.length >= this.live.length && live[this.live.length - 1] === this.live.at(-1);
    const refiltered = types !== this.types || text !== this.text;
    if (refiltered) {
      this.types = types;
      this.text = text;
      this.pattern = searchPattern(text);
    }
    if (!appended) {
      this.reset(held);
    } else if (refiltered) {
      this.rows = [];
      this.matches = [];
      for (let position = 0; position < this.events.length; position++) this.place(position);
    }
    for (let i = this.live.length; i < live.length; i++) this.add(live[i]);
    this.live = live;
    const events = this.events;
    return {
      total: events.length,
      event: (position) => events[position],
      counts: new Map(this.counts),
      rows: this.rows,
      rowCount: this.rows.length,
      matches: this.matches,
      matchCount: this.matches.length,
      pattern: this.pattern,
    };
  }

  private reset(held: readonly TraceEvent[]): void {
    this.held = held;
    this.live = [];
    this.events = [];
    this.counts = new Map();
    this.rows = [];
    this.matches = [];
    for (const event of held) this.add(event);
  }

  private add(event: TraceEvent): void {
    this.counts.set(event.type, (this.counts.get(event.type) ?? 0) + 1);
    this.events.push(event);
    this.place(this.events.length - 1);
  }

  private place(position: number): void {
    const event = this.events[position];
    if (this.types.size > 0 && !this.types.has(event.type)) return;
    this.rows.push(position);
    if (this.pattern && eventMatches(event, this.pattern)) this.matches.push(position);
  }
}
