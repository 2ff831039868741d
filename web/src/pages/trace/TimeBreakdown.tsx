import { clsx } from "clsx";
import { useMemo, useState } from "react";
import type { TraceNode } from "../../api/traces";
import { formatPercent, formatSeconds } from "../common/format";
import { buildCallTree } from "./callTreeModel";
import { timeBreakdown, type BreakdownBy } from "./timeBreakdown";
import type { TreeFocus } from "./WholeCallTree";

const GROUPINGS: Array<[BreakdownBy, string]> = [
  ["agent", "按 Agent"],
  ["tool", "按工具"],
  ["model", "按模型"],
];
const MEASURES: Array<["self" | "total", string]> = [
  ["self", "自身耗时"],
  ["total", "总耗时"],
];

function Bars({ nodes, runMs, onPick }: { nodes: readonly TraceNode[]; runMs: number | null; onPick(focus: TreeFocus): void }) {
  const [by, setBy] = useState<BreakdownBy>("agent");
  const [measure, setMeasure] = useState<"self" | "total">("self");
  const model = useMemo(() => buildCallTree(nodes), [nodes]);
  const entries = useMemo(() => timeBreakdown(model, by, measure), [model, by, measure]);
  // Shares of the run's time, or of its top-level nodes' when those took longer (a run's own
  // figure can be missing, or stop short of calls that were still closing).
  const roots = useMemo(() => nodes.reduce((sum, node, i) => sum + (model.parent[i] < 0 ? (node.duration_ms ?? 0) : 0), 0), [nodes, model]);
  const whole = Math.max(runMs ?? 0, roots);
  const choice = <T extends string>(options: Array<[T, string]>, value: T, set: (value: T) => void) =>
    options.map(([key, label]) => (
      <button key={key} type="button" className={clsx("type-chip", value === key && "active")} aria-pressed={value === key} onClick={() => set(key)}>
        {label}
      </button>
    ));
  return (
    <div className="time-breakdown">
      <div className="tree-toolbar">
        {choice(GROUPINGS, by, setBy)}
        <span className="breakdown-gap" />
        {choice(MEASURES, measure, setMeasure)}
      </div>
      {entries.length === 0 ? (
        <div className="tree-hint">没有可归入的节点</div>
      ) : (
        <div className="breakdown-bars">
          {entries.map((entry) => {
            const share = whole > 0 ? entry[measure] / whole : 0;
            return (
              <button
                key={entry.name}
                type="button"
                className="plain-row breakdown-row"
                title={`在完整调用树中只看这 ${entry.nodes.length} 个节点`}
                onClick={() => onPick({ name: entry.name, nodes: entry.nodes })}
              >
                <span className="breakdown-name">{entry.name}</span>
                <span className="breakdown-track">
                  <span className="breakdown-bar" style={{ width: `${Math.min(share, 1) * 100}%` }} />
                </span>
                <span className="breakdown-value">{formatSeconds(entry[measure])}</span>
                <span className="breakdown-share">{formatPercent(share)}</span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}

/** Where the run's time went, by agent, tool or model, behind a toggle that starts closed. */
export function TimeBreakdown({
  nodes,
  runMs,
  onPick,
}: {
  nodes: readonly TraceNode[];
  runMs: number | null;
  onPick(focus: TreeFocus): void;
}) {
  const [shown, setShown] = useState(false);
  return (
    <div className="breakdown-section">
      <button type="button" className="tree-expand-toggle" aria-expanded={shown} onClick={() => setShown(!shown)}>
        {shown ? "收起耗时分布" : "耗时分布"}
      </button>
      {shown && <Bars nodes={nodes} runMs={runMs} onPick={onPick} />}
    </div>
  );
}
