// Display forms of the evaluation report.
import { DASH } from "../common/format";
import { isRecord, recordOrNull, recordsOf } from "../common/shapes";
import { formatScore } from "../sessions/sessionDisplay";

export const EVAL_STATUS_LABELS: Readonly<Record<string, string>> = {
  running: "运行中",
  done: "完成",
  failed: "失败",
};

type Members = Record<string, unknown>;

/** Colour of a finding's dimension name by its severity; a severity the console does not know is coral. */
export function severityColour(severity: unknown): string {
  switch (severity) {
    case "high":
      return "#ef4444";
    case "low":
      return "#eab308";
    default:
      return "var(--coral)";
  }
}

/** How much of a dimension's track is filled, in percent: the score times 100, kept within the track. */
export function fillPercent(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 0;
  return Math.min(Math.max(value, 0), 1) * 100;
}

export interface Finding {
  severity: string;
  dimension: string;
  finding: string;
}

/** The findings that can be shown; a missing or malformed list has none. */
export function findingsOf(findings: unknown): Finding[] {
  const text = (value: unknown) => (value == null ? "" : String(value));
  return recordsOf<Members>(findings).map((entry) => ({
    severity: text(entry.severity),
    dimension: text(entry.dimension),
    finding: text(entry.finding),
  }));
}

/** The content dimensions in the answer's order; null when the scores have none to show. */
export function contentScores(scores: Members | null): Array<[string, unknown]> | null {
  const dimensions = recordOrNull<Members>(scores?.content_scores);
  return dimensions && Object.entries(dimensions);
}

function otherValue(value: unknown): string {
  if (typeof value === "number") return formatScore(value);
  if (value == null) return DASH;
  return typeof value === "object" ? JSON.stringify(value) : String(value);
}

/** A plain member with its value, or an object member with its own members, one level deep. */
export type OtherScore = { name: string; value: string; entries?: undefined } | { name: string; entries: Array<[string, string]> };

/** The members of `scores` beside the overall and the content scores (the subagents' scores, say). */
export function otherScores(scores: Members | null): OtherScore[] {
  if (!scores) return [];
  return Object.entries(scores)
    .filter(([name]) => name !== "content_overall" && name !== "content_scores")
    .map(([name, value]) => {
      return isRecord(value)
        ? { name, entries: Object.entries(value).map(([key, inner]): [string, string] => [key, otherValue(inner)]) }
        : { name, value: otherValue(value) };
    });
}
