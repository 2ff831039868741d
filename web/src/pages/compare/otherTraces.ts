import type { IdMatch } from "../common/idMatcher";

/**
 * The traces a match list offers to compare with: traces as they are and tests by their trace,
 * each trace once, never the one already open.
 */
export function otherTraces(matches: readonly IdMatch[], openTrace: string): IdMatch[] {
  const seen = new Set([openTrace]);
  const offered: IdMatch[] = [];
  for (const match of matches) {
    const trace = match.kind === "trace" ? match.id : match.kind === "test" ? match.traceId : undefined;
    if (!trace || seen.has(trace)) continue;
    seen.add(trace);
    offered.push(match.kind === "trace" ? match : { ...match, kind: "trace", id: trace, detail: `测试 ${match.id.slice(0, 12)}` });
  }
  return offered;
}
