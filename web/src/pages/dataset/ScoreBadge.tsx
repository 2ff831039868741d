import { clsx } from "clsx";
import { scoreText, scoreTier } from "./datasetDisplay";

export function ScoreBadge({ score }: { score: unknown }) {
  return <span className={clsx("judge-badge", scoreTier(score))}>{scoreText(score)}</span>;
}
