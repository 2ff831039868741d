import type { TraceEvent, TraceNode } from "../../api/traces";
import { lastEvents, nodeKindIcon, nodeName, withoutHeld } from "./traceDisplay";

it.each([
  ["run", "▶"], ["agent", "🤖"], ["llm", "💭"], ["tool", "🔧"], ["skill", "⚡"], ["todo", "📋"], ["error", "❌"],
  ["memory", "•"], ["constructor", "•"],
])("the icon of kind %s is %s", (kind, icon) => {
  expect(nodeKindIcon(kind)).toBe(icon);
});

const node = (fields: Partial<TraceNode>): TraceNode =>
  ({ node_id: "n", depth: 0, kind: "agent", duration_ms: null, status: "ok", ...fields }) as TraceNode;

it.each([
  [{ label: "计划", agent_name: "planner", tool_name: "search" }, "计划"],
  [{ label: "", agent_name: "planner", tool_name: "search" }, "planner"],
  [{ tool_name: "search" }, "search"],
  [{ kind: "llm" }, "llm"],
])("a node %j is named %s", (fields, name) => {
  expect(nodeName(node(fields))).toBe(name);
});

const events = (from: number, to: number): TraceEvent[] =>
  Array.from({ length: to - from }, (_, i) => ({ sequence: from + i, type: "step" }));
const sequences = (list: TraceEvent[]) => list.map((event) => event.sequence);

it.each([
  ["held only", 150, 0, [50, 149]],
  ["held and live", 150, 30, [80, 179]],
  ["live only", 0, 120, [20, 119]],
  ["fewer than shown", 3, 2, [0, 4]],
])("the last 100 of %s", (_, heldCount, liveCount, [first, last]) => {
  const shown = lastEvents(events(0, heldCount), events(heldCount, heldCount + liveCount), 100);
  expect(shown.length).toBe(last - first + 1);
  expect([shown[0].sequence, shown.at(-1)!.sequence]).toEqual([first, last]);
});

it("drops live events whose sequence the reloaded trace holds", () => {
  expect(sequences(withoutHeld(events(5, 10), events(0, 8)))).toEqual([8, 9]);
  expect(sequences(withoutHeld(events(5, 7), undefined))).toEqual([5, 6]);
});
