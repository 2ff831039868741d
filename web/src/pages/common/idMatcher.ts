/** The kinds of record an id can be pasted for. */
export type IdKind = "trace" | "test" | "evaluation" | "evolution";

export const KIND_LABELS: Record<IdKind, string> = {
  trace: "Trace",
  test: "测试",
  evaluation: "评估",
  evolution: "进化",
};

const KIND_ORDER: IdKind[] = ["trace", "test", "evaluation", "evolution"];

/** One record of the lists the console reads, as the id search offers it. */
export interface IdEntry {
  kind: IdKind;
  id: string;
  status?: string;
  /** What else tells the record apart (a test's case, an evaluation's trace). */
  detail?: string;
  /** A test's trace, which is what opening the test shows. */
  traceId?: string;
}

export interface IdMatch extends IdEntry {
  /** The whole id was given, not just its beginning. */
  exact: boolean;
  /** Not in any list: the text itself, offered as a trace id to try. */
  guessed?: boolean;
}

/** A prefix shorter than this matches too much to be meant. */
export const MIN_PREFIX = 3;
const LIMIT = 8;
/** What can stand in a path segment of the console's routes and API paths as it is. */
const ID_SHAPE = /^[A-Za-z0-9][A-Za-z0-9._:-]{7,127}$/;

/**
 * The id in what was pasted: without surrounding white space or quotes, and the last segment of
 * a pasted route or address ("#/traces/…").
 */
export function pastedId(text: string): string {
  const trimmed = text.trim().replace(/^["'`]+|["'`]+$/g, "");
  const segment = trimmed.split(/[/#?]/).filter(Boolean).at(-1) ?? "";
  return segment.trim();
}

/**
 * The records whose id is the pasted text or begins with it (any case): whole ids first, then
 * by kind, each in the order of its list; a record listed twice is offered once. Text that is
 * no listed id but has an id's shape is offered as a trace id to try.
 */
export function matchIds(text: string, entries: readonly IdEntry[]): IdMatch[] {
  const id = pastedId(text);
  if (!id) return [];
  const wanted = id.toLowerCase();
  const seen = new Set<string>();
  const found: IdMatch[] = [];
  for (const entry of entries) {
    const own = entry.id.toLowerCase();
    const exact = own === wanted;
    if (!exact && (wanted.length < MIN_PREFIX || !own.startsWith(wanted))) continue;
    const key = `${entry.kind} ${own}`;
    if (seen.has(key)) continue;
    seen.add(key);
    found.push({ ...entry, exact });
  }
  found.sort((a, b) => Number(b.exact) - Number(a.exact) || KIND_ORDER.indexOf(a.kind) - KIND_ORDER.indexOf(b.kind));
  if (found.length === 0 && ID_SHAPE.test(id)) return [{ kind: "trace", id, exact: true, guessed: true }];
  return found.slice(0, LIMIT);
}

/** Where opening a record leads, with the history entry's state that tells the page which one. */
export function targetOf(match: IdEntry): { path: string; state?: { open: string } } {
  switch (match.kind) {
    case "trace":
      return { path: `/traces/${encodeURIComponent(match.id)}` };
    case "test":
      return match.traceId ? { path: `/traces/${encodeURIComponent(match.traceId)}` } : { path: "/tests", state: { open: match.id } };
    case "evaluation":
      return { path: "/evaluation", state: { open: match.id } };
    case "evolution":
      return { path: "/evolve", state: { open: match.id } };
  }
}
