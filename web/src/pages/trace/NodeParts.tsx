import type { TraceNode } from "../../api/traces";
import { formatSeconds } from "../common/format";
import { nodeKindIcon, nodeName } from "./traceDisplay";

/** What a row of either call tree shows of a node: icon, name, failure mark, model, duration. */
export function NodeParts({ node }: { node: TraceNode }) {
  return (
    <>
      <span className="node-icon">{nodeKindIcon(node.kind)}</span>
      <span className="node-name">{nodeName(node)}</span>
      {node.status === "failed" && <span className="node-failed">✗</span>}
      {node.model_name && <span className="node-model">{node.model_name}</span>}
      {node.duration_ms != null && <span className="node-duration">{formatSeconds(node.duration_ms)}</span>}
    </>
  );
}
