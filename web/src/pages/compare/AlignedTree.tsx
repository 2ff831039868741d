import { clsx } from "clsx";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { List, useListRef, type RowComponentProps } from "react-window";
import type { TraceNode } from "../../api/traces";
import { isTyping } from "../common/listKeys";
import { stepMatch } from "../trace/eventIndex";
import { NodeParts } from "../trace/NodeParts";
import { buildCallTree } from "../trace/callTreeModel";
import type { AlignedRow, Alignment } from "./alignTrees";
import { formatChange } from "./compareSummary";
import { foldOf, foldRows, lineOfRow, type CompareLine } from "./foldRows";

const ROW_HEIGHT = 28;
const SHOWN_ROWS = 20;
const INDENT = 14;
const MAX_INDENT_LEVEL = 16;
const SIGNS = { same: "", changed: "~", added: "+", removed: "−" } as const;

interface LineProps {
  lines: CompareLine[];
  rows: AlignedRow[];
  left: readonly TraceNode[];
  right: readonly TraceNode[];
  cursor: number;
  onOpenFold(start: number): void;
  onPick(row: number): void;
}

function Side({ node }: { node: TraceNode | undefined }) {
  return (
    <div className="compare-side">
      {node && (
        <>
          <span className="tree-indent" style={{ width: Math.min(node.depth, MAX_INDENT_LEVEL) * INDENT }} />
          <NodeParts node={node} />
        </>
      )}
    </div>
  );
}

function CompareLineRow({ index, style, ariaAttributes, lines, rows, left, right, cursor, onOpenFold, onPick }: RowComponentProps<LineProps>) {
  const line = lines[index];
  if ("fold" in line) {
    return (
      <div {...ariaAttributes} style={style} className="compare-row fold">
        <button type="button" className="compare-fold" onClick={() => onOpenFold(line.fold)}>
          {line.count} 个相同节点
        </button>
      </div>
    );
  }
  const row = rows[line.row];
  return (
    <div
      {...ariaAttributes}
      style={style}
      className={clsx("compare-row", row.kind, line.row === cursor && "cursor")}
      data-row={line.row}
      data-kind={row.kind}
      onClick={() => onPick(line.row)}
    >
      <Side node={row.left >= 0 ? left[row.left] : undefined} />
      <span className="compare-sign">{SIGNS[row.kind]}</span>
      <span className={clsx("compare-delta", row.delta != null && (row.delta > 0 ? "slower" : "faster"))}>
        {row.kind === "changed" && row.delta != null && row.delta !== 0 && formatChange(0, row.delta, "seconds")}
      </span>
      <Side node={row.right >= 0 ? right[row.right] : undefined} />
    </div>
  );
}

/** The row showing the first failure of one side's run, as the full tree would reveal it; -1 for none. */
function firstFailureRow(nodes: readonly TraceNode[], rows: readonly AlignedRow[], side: "left" | "right"): number {
  const failure = buildCallTree(nodes).failures[0];
  if (failure === undefined) return -1;
  return rows.findIndex((row) => row[side] === failure);
}

export function AlignedTree({ alignment, left, right }: { alignment: Alignment; left: readonly TraceNode[]; right: readonly TraceNode[] }) {
  const { rows, differences } = alignment;
  const [opened, setOpened] = useState<ReadonlySet<number>>(() => new Set());
  const [cursor, setCursor] = useState(-1);
  const lines = useMemo(() => foldRows(rows, opened), [rows, opened]);
  const failures = useMemo(
    () => ({ left: firstFailureRow(left, rows, "left"), right: firstFailureRow(right, rows, "right") }),
    [left, right, rows],
  );
  const listRef = useListRef(null);

  // A row to bring into view once the lines that show it have rendered.
  const scrollTo = useRef(-1);
  useLayoutEffect(() => {
    const row = scrollTo.current;
    scrollTo.current = -1;
    if (row >= 0) listRef.current?.scrollToRow({ index: lineOfRow(lines, row), align: "smart" });
  });

  const goTo = (row: number) => {
    if (row < 0) return;
    const line = lines[lineOfRow(lines, row)];
    if ("fold" in line) setOpened((shown) => new Set(shown).add(foldOf(rows, row)));
    scrollTo.current = row;
    setCursor(row);
  };
  const step = (direction: 1 | -1) => goTo(stepMatch(differences, differences.length, cursor, direction));

  // n and N step through the differences from anywhere on the page, except while typing.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.altKey || event.metaKey || isTyping(event.target)) return;
      if (event.key !== "n" && event.key !== "N") return;
      event.preventDefault();
      step(event.key === "n" ? 1 : -1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const at = differences.indexOf(cursor);
  const counts = { added: 0, removed: 0, changed: 0 };
  for (const row of rows) if (row.kind !== "same") counts[row.kind]++;

  return (
    <div className="compare-tree">
      <div className="tree-toolbar">
        <button type="button" className="config-button small" disabled={differences.length === 0} onClick={() => step(-1)}>
          上一处差异
        </button>
        <button type="button" className="config-button small" disabled={differences.length === 0} onClick={() => step(1)}>
          下一处差异
        </button>
        {failures.left >= 0 && (
          <button type="button" className="config-button small danger" onClick={() => goTo(failures.left)}>
            基线首个失败
          </button>
        )}
        {failures.right >= 0 && (
          <button type="button" className="config-button small danger" onClick={() => goTo(failures.right)}>
            候选首个失败
          </button>
        )}
        <span className="tree-count">
          {differences.length === 0
            ? "无差异"
            : `差异 ${at >= 0 ? `${at + 1} / ` : ""}${differences.length} 处 · 新增 ${counts.added} · 删除 ${counts.removed} · 变化 ${counts.changed}`}
        </span>
      </div>
      <div className="compare-heads">
        <span>基线</span>
        <span>候选</span>
      </div>
      <List
        className="full-tree-list compare-list"
        listRef={listRef}
        rowComponent={CompareLineRow}
        rowCount={lines.length}
        rowHeight={ROW_HEIGHT}
        rowProps={{ lines, rows, left, right, cursor, onOpenFold: (start: number) => setOpened((shown) => new Set(shown).add(start)), onPick: setCursor }}
        overscanCount={8}
        style={{ height: Math.min(lines.length, SHOWN_ROWS) * ROW_HEIGHT + 2 }}
        aria-label="对齐的调用树"
      />
    </div>
  );
}
