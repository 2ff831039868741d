// Filtering and sorting of lists the page already holds: none of it asks the server again.

/** What a column sorts by: a number (a time is its milliseconds), a text, or nothing. */
export type SortValue = number | string | null | undefined;
export type SortDirection = "asc" | "desc";
export interface SortOrder {
  column: string;
  direction: SortDirection;
}

// "case-2" before "case-10", and Chinese titles in the reader's order.
const collator = new Intl.Collator("zh-CN", { numeric: true, sensitivity: "base" });

const isMissing = (value: SortValue): value is null | undefined | "" =>
  value == null || value === "" || (typeof value === "number" && Number.isNaN(value));

/** Numbers by size, before texts in reading order. */
function compareValues(a: number | string, b: number | string): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  if (typeof a === "number") return -1;
  if (typeof b === "number") return 1;
  return collator.compare(a, b);
}

/**
 * The rows ordered by `valueOf`; rows that compare equal keep the order they came in, and rows
 * without a value stay at the end in either direction, so reversing shows the other extreme first.
 */
export function sortRows<T>(rows: readonly T[], valueOf: (row: T) => SortValue, direction: SortDirection): T[] {
  const sign = direction === "asc" ? 1 : -1;
  const keyed = rows.map((row, index) => ({ row, index, value: valueOf(row) }));
  keyed.sort((a, b) => {
    const aMissing = isMissing(a.value);
    const bMissing = isMissing(b.value);
    if (aMissing || bMissing) return aMissing === bMissing ? a.index - b.index : aMissing ? 1 : -1;
    return sign * compareValues(a.value as number | string, b.value as number | string) || a.index - b.index;
  });
  return keyed.map((entry) => entry.row);
}

/** A click on a column's head: a new column sorts rising, the sorted one turns round. */
export function nextSort(current: SortOrder | null, column: string): SortOrder {
  const rising = current?.column !== column || current.direction === "desc";
  return { column, direction: rising ? "asc" : "desc" };
}

/** A server time as milliseconds for sorting; null when it is missing or no time. */
export function timeValue(iso: unknown): number | null {
  if (typeof iso !== "string" || iso === "") return null;
  const ms = Date.parse(iso);
  return Number.isNaN(ms) ? null : ms;
}

/** Whether any of `texts` holds the query, ignoring case and the query's outer spaces; an empty query holds everywhere. */
export function textMatches(texts: readonly SortValue[], query: string): boolean {
  const wanted = query.trim().toLocaleLowerCase();
  if (wanted === "") return true;
  return texts.some((text) => !isMissing(text) && String(text).toLocaleLowerCase().includes(wanted));
}

export interface StatusChip {
  status: string;
  count: number;
}

/**
 * One chip a status: the page's known statuses in their table's order, then any other in the order
 * met. A chosen status keeps its chip at 0 after a reload dropped its last entry, so it can still be
 * let go of.
 */
export function statusChips<T>(
  rows: readonly T[],
  statusOf: (row: T) => string,
  known: readonly string[],
  chosen: ReadonlySet<string>,
): StatusChip[] {
  const counts = new Map<string, number>(known.map((status) => [status, 0]));
  for (const row of rows) {
    const status = statusOf(row);
    counts.set(status, (counts.get(status) ?? 0) + 1);
  }
  return [...counts]
    .filter(([status, count]) => count > 0 || chosen.has(status))
    .map(([status, count]) => ({ status, count }));
}

/** The rows whose status is chosen (every row when none is) and whose texts hold the query. */
export function filterRows<T>(
  rows: readonly T[],
  chosen: ReadonlySet<string>,
  statusOf: (row: T) => string,
  query: string,
  textsOf: (row: T) => readonly SortValue[],
): T[] {
  return rows.filter((row) => (chosen.size === 0 || chosen.has(statusOf(row))) && textMatches(textsOf(row), query));
}
