import type { AlignedRow, RowKind } from "./alignTrees";
import { foldOf, foldRows, lineOfRow } from "./foldRows";

const SIGNS: Record<string, RowKind> = { "=": "same", "~": "changed", "+": "added", "-": "removed" };
const rowsOf = (signs: string): AlignedRow[] => [...signs].map((sign, k) => ({ kind: SIGNS[sign], left: k, right: k, delta: null }));
const describeLines = (signs: string, opened: number[] = []) =>
  foldRows(rowsOf(signs), new Set(opened)).map((line) => ("row" in line ? line.row : `${line.fold}×${line.count}`));

describe("folding unchanged rows", () => {
  it.each([
    ["nothing to fold", "", [], []],
    ["all the same: one line", "=====", [], ["0×5"]],
    ["runs around a difference fold on both sides", "====+===", [], ["0×4", 4, "5×3"]],
    ["a run too short to fold stays open", "==~==", [], [0, 1, 2, 3, 4]],
    ["an opened run shows its rows", "====+===", [0], [0, 1, 2, 3, 4, "5×3"]],
    ["differences only", "+-~", [], [0, 1, 2]],
  ])("%s", (_, signs, opened, lines) => {
    expect(describeLines(signs, opened)).toEqual(lines);
  });

  it("finds the line that shows a row, whether it stands alone or inside a closed run", () => {
    const rows = rowsOf("====+===");
    const lines = foldRows(rows, new Set());
    expect([0, 3, 4, 6, 7].map((row) => lineOfRow(lines, row))).toEqual([0, 0, 1, 2, 2]);
    expect(foldOf(rows, 7)).toBe(5);
    expect(foldOf(rows, 2)).toBe(0);
  });
});
