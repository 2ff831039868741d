import { memo, useMemo, useState } from "react";
import type { TraceNode } from "../../api/traces";
import { NodeParts } from "./NodeParts";
import { TimeBreakdown } from "./TimeBreakdown";
import { WholeCallTree, type TreeFocus } from "./WholeCallTree";
import { topLevelNodes } from "./traceDisplay";

/** Beyond this many nodes the operator is told that deeper calls are left out. */
const HINT_ABOVE = 20;

function NodeRow({ node }: { node: TraceNode }) {
  return (
    <div className={`node-item depth-${node.depth} kind-${node.kind}`}>
      <NodeParts node={node} />
    </div>
  );
}

/**
 * The top-level view, below it the whole tree behind its toggle, and where the time went; a bar
 * of the latter narrows the whole tree to its nodes.
 */
export const CallTree = memo(function CallTree({ nodes, runMs }: { nodes: readonly TraceNode[]; runMs: number | null }) {
  const shown = useMemo(() => topLevelNodes(nodes), [nodes]);
  const [focused, setFocus] = useState<{ of: readonly TraceNode[]; focus: TreeFocus } | null>(null);
  // A focus names nodes by position, so it holds only for the node list it was picked in.
  const focus = focused && focused.of === nodes ? focused.focus : null;
  if (nodes.length === 0) return null;
  return (
    <section className="trace-section">
      <h2 className="section-title">调用树（{nodes.length} 节点）</h2>
      <div className="node-tree">
        {shown.map((node) => (
          <NodeRow key={node.node_id} node={node} />
        ))}
      </div>
      {nodes.length > HINT_ABOVE && <div className="tree-hint">仅展示顶层节点（共 {nodes.length} 个）</div>}
      <WholeCallTree nodes={nodes} focus={focus} onClearFocus={() => setFocus(null)} />
      <TimeBreakdown nodes={nodes} runMs={runMs} onPick={(picked) => setFocus({ of: nodes, focus: picked })} />
    </section>
  );
});
