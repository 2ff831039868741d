import type { TraceEvent, TraceNode } from "../../api/traces";

const KIND_ICONS: Record<string, string> = {
  run: "▶",
  agent: "🤖",
  llm: "💭",
  tool: "🔧",
  skill: "⚡",
  todo: "📋",
  error: "❌",
};

export function nodeKindIcon(kind: string): string {
  return Object.hasOwn(KIND_ICONS, kind) ? KIND_ICONS[kind] : "•";
}

export function nodeName(node: TraceNode): string {
  return node.label || node.agent_name || node.tool_name || node.kind;
}

/** A run in one of these states goes on, so its trace is followed live. */
export function isRunLive(status: string): boolean {
  return status === "running" || status === "awaiting_input";
}

/** The tree shows only the two top levels; deeper calls would swamp a large trace. */
export function topLevelNodes(nodes: readonly TraceNode[]): TraceNode[] {
  return nodes.filter((node) => node.depth === 0 || node.depth === 1);
}

/**
 * The last `count` events of `held` followed by `live`, without building the whole joined list
 * (a long run holds tens of thousands of events; the box shows a hundred).
 */
export function lastEvents(held: readonly TraceEvent[], live: readonly TraceEvent[], count: number): TraceEvent[] {
  if (live.length >= count) return live.slice(live.length - count);
  return held.slice(Math.max(0, held.length - (count - live.length))).concat(live);
}

/** Live events that the reloaded trace now holds itself, so that none is shown twice. */
export function withoutHeld(live: readonly TraceEvent[], held: readonly TraceEvent[] | undefined): TraceEvent[] {
  const sequences = new Set((held ?? []).map((event) => event.sequence));
  return live.filter((event) => !sequences.has(event.sequence));
}
