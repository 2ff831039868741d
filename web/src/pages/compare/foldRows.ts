import type { AlignedRow } from "./alignTrees";

/** A shown line of the compare view: one aligned row, or a closed run of unchanged rows. */
export type CompareLine = { row: number } | { fold: number; count: number };

/** Shorter runs of unchanged rows stay open: folding two rows into one line hides more than it saves. */
export const MIN_FOLD = 3;

/**
 * The lines shown: each run of at least `MIN_FOLD` unchanged rows as one line, unless the run,
 * named by its first row, is among the opened ones.
 */
export function foldRows(rows: readonly AlignedRow[], opened: ReadonlySet<number>): CompareLine[] {
  const lines: CompareLine[] = [];
  for (let k = 0; k < rows.length; ) {
    let end = k;
    while (end < rows.length && rows[end].kind === "same") end++;
    if (end - k >= MIN_FOLD && !opened.has(k)) {
      lines.push({ fold: k, count: end - k });
      k = end;
    } else if (end > k) {
      for (; k < end; k++) lines.push({ row: k });
    } else {
      lines.push({ row: k++ });
    }
  }
  return lines;
}

export function lineStart(line: CompareLine): number {
  return "row" in line ? line.row : line.fold;
}

/** The position of the line that shows `row`: the row's own line, or the closed run holding it. */
export function lineOfRow(lines: readonly CompareLine[], row: number): number {
  let low = 0;
  let high = lines.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (lineStart(lines[middle]) <= row) low = middle + 1;
    else high = middle;
  }
  return low - 1;
}

/** The first row of the run of unchanged rows that holds `row`. */
export function foldOf(rows: readonly AlignedRow[], row: number): number {
  let start = row;
  while (start > 0 && rows[start - 1].kind === "same") start--;
  return start;
}
