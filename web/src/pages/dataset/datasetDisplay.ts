// Display forms of the dataset page: score tiers, labels and shortened ids.
import { DASH } from "../common/format";
import { identifierOf } from "../common/shapes";

export type ScoreTier = "none" | "high" | "mid" | "low";

const isScore = (score: unknown): score is number => typeof score === "number" && Number.isFinite(score);

/** The tier gives the score badge its colour; 0.8 and 0.4 belong to the tier they open. */
export function scoreTier(score: unknown): ScoreTier {
  if (!isScore(score)) return "none";
  if (score >= 0.8) return "high";
  return score >= 0.4 ? "mid" : "low";
}

export function scoreText(score: unknown): string {
  return isScore(score) ? score.toFixed(2) : "未评";
}

const VERDICTS: Record<string, string> = {
  auto_promote: "自动推荐",
  needs_human: "需人工",
  auto_reject: "自动拒绝",
};

const TASK_STATUSES: Record<string, string> = {
  pending: "待 judge",
  judging: "评判中",
  needs_confirm: "待确认",
  rejected: "已拒绝",
  promoted: "已入库",
};

const labelFrom = (table: Record<string, string>, value: string) => (Object.hasOwn(table, value) ? table[value] : value);

/** A verdict outside the table is shown as it comes; none at all is a dash. */
export function verdictLabel(verdict: string | null | undefined): string {
  return verdict ? labelFrom(VERDICTS, verdict) : DASH;
}

export function taskStatusLabel(status: string): string {
  return labelFrom(TASK_STATUSES, status);
}

/** The first `length` characters of an id, or a dash when there is none. */
export function shortId(id: unknown, length: number): string {
  return identifierOf(id)?.slice(0, length) ?? DASH;
}

/** The first `length` characters of an id an answer should have carried, or "?" without it. */
export function answeredId(id: unknown, length: number): string {
  return typeof id === "string" && id !== "" ? id.slice(0, length) : "?";
}
