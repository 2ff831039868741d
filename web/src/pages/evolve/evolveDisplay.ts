// Display forms of the evolution page.

export const EVOLVE_STATUS_LABELS: Readonly<Record<string, string>> = {
  running: "运行中",
  done: "完成",
  failed: "失败",
  pending_review: "待审查",
  published: "已发布",
  discarded: "已丢弃",
};

export const DISCARD_CONFIRM = "确认丢弃本次进化结果？将回退到上个生产版本。";

const isScore = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/**
 * The candidate's gain over the baseline with its sign and two decimals, teal when it went up and
 * coral when it went down; null when either score is missing.
 */
export function scoreDelta(baseline: unknown, candidate: unknown): { text: string; colour: string } | null {
  if (!isScore(baseline) || !isScore(candidate)) return null;
  const delta = Math.round((candidate - baseline) * 100) / 100;
  if (delta > 0) return { text: `+${delta.toFixed(2)}`, colour: "var(--teal)" };
  if (delta < 0) return { text: delta.toFixed(2), colour: "var(--coral)" };
  return { text: "±0.00", colour: "var(--muted-foreground)" };
}

/** A phase is shown as it comes; an empty or missing one is a dash. */
export function formatPhase(phase: unknown): string {
  return typeof phase === "string" && phase !== "" ? phase : "—";
}
