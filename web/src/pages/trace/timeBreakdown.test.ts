import type { TraceNode } from "../../api/traces";
import { buildCallTree } from "./callTreeModel";
import { selfTimes, timeBreakdown } from "./timeBreakdown";

let serial = 0;
const node = (depth: number, kind: string, duration_ms: number | null, extra: Partial<TraceNode> = {}): TraceNode => ({
  node_id: `n${serial++}`, depth, kind, duration_ms, status: "done", ...extra,
});

// run 10s ─ writer 8s ─┬ llm (qwen) 3s
//                      ├ search 1s
//                      └ writer 2s (the writer calling itself) ─ search 0.5s
// editor 1s ─ llm (glm) null
const MODEL = buildCallTree([
  node(0, "run", 10_000),
  node(1, "agent", 8000, { agent_name: "writer" }),
  node(2, "llm", 3000, { agent_name: "writer", model_name: "qwen" }),
  node(2, "tool", 1000, { agent_name: "writer", tool_name: "search" }),
  node(2, "agent", 2000, { agent_name: "writer" }),
  node(3, "tool", 500, { agent_name: "writer", label: "search" }),
  node(1, "agent", 1000, { agent_name: "editor" }),
  node(2, "llm", null, { agent_name: "editor", model_name: "glm" }),
]);
const sums = (by: "agent" | "tool" | "model", measure: "total" | "self") =>
  timeBreakdown(MODEL, by, measure).map(({ name, total, self, nodes }) => [name, total, self, nodes.length]);

describe("where the time went", () => {
  it("takes each node's children off its own time, a missing duration as none", () => {
    expect([...selfTimes(MODEL)]).toEqual([1000, 2000, 3000, 1000, 1500, 500, 1000, 0]);
  });

  it.each([
    // The writer inside the writer is within the outer one's 8s, not added to it.
    ["agent", "total", [["writer", 8000, 8000, 5], ["editor", 1000, 1000, 2]]],
    ["tool", "total", [["search", 1500, 1500, 2]]],
    ["model", "self", [["qwen", 3000, 3000, 1], ["glm", 0, 0, 1]]],
  ] as const)("by %s, largest %s first", (by, measure, expected) => {
    expect(sums(by, measure)).toEqual(expected);
  });

  it("sorts by self time when asked: a caller that mostly waits drops behind", () => {
    const model = buildCallTree([
      node(0, "agent", 5000, { agent_name: "boss" }),
      node(1, "agent", 4000, { agent_name: "worker" }),
    ]);
    expect(timeBreakdown(model, "agent", "total").map((entry) => entry.name)).toEqual(["boss", "worker"]);
    expect(timeBreakdown(model, "agent", "self").map((entry) => entry.name)).toEqual(["worker", "boss"]);
  });
});
