import { memo, useMemo } from "react";
import type { TraceNode } from "../../api/traces";
import { formatSeconds } from "../common/format";
import { nodeKindIcon, nodeName, topLevelNodes } from "./traceDisplay";

/** Beyond this many nodes the operator is told that deeper calls are left out. */
const HINT_ABOVE = 20;

function NodeRow({ node }: { node: TraceNode }) {
  return (
    <div className={`node-item depth-${node.depth} kind-${node.kind}`}>
      <span className="node-icon">{nodeKindIcon(node.kind)}</span>
      <span className="node-name">{nodeName(node)}</span>
      {node.status === "failed" && <span className="node-failed">✗</span>}
      {node.model_name && <span className="node-model">{node.model_name}</span>}
      {node.duration_ms != null && <span className="node-duration">{formatSeconds(node.duration_ms)}</span>}
    </div>
  );
}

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
    </section>
  );
});
