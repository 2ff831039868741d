import { memo, useMemo } from "react";
import type { TraceNode } from "../../api/traces";
import { NodeParts } from "./NodeParts";
import { WholeCallTree } from "./WholeCallTree";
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

/** The top-level view, and below it the whole tree behind its toggle. */
export const CallTree = memo(function CallTree({ nodes }: { nodes: readonly TraceNode[] }) {
  const shown = useMemo(() => topLevelNodes(nodes), [nodes]);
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
      <WholeCallTree nodes={nodes} />
    </section>
  );
});
