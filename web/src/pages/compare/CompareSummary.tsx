import type { Trace } from "../../api/traces";
import { formatSeconds } from "../common/format";
import { StatusBadge } from "../common/StatusBadge";
import { scoreDelta } from "../evolve/evolveDisplay";
import { formatScore } from "../sessions/sessionDisplay";
import { eventTypeCounts, formatChange, summaryLines } from "./compareSummary";

function changeClass(text: string): string {
  return text.startsWith("+") ? "up" : text.startsWith("-") ? "down" : "";
}

/** The judge's scores of the two runs, known when the comparison was opened from an evolution session. */
export interface CompareScores {
  baseline: unknown;
  candidate: unknown;
}

/** Each side's run in one strip: baseline, candidate and the change, line by line. */
export function CompareSummary({ before, after, scores }: { before: Trace; after: Trace; scores?: CompareScores }) {
  const delta = scores && scoreDelta(scores.baseline, scores.candidate);
  return (
    <table className="compare-summary">
      <thead>
        <tr>
          <th />
          <th>基线</th>
          <th>候选</th>
          <th>变化</th>
        </tr>
      </thead>
      <tbody>
        <tr>
          <th>状态</th>
          <td>
            <StatusBadge status={before.run.status} />
          </td>
          <td>
            <StatusBadge status={after.run.status} />
          </td>
          <td>{before.run.status === after.run.status ? "" : "已变"}</td>
        </tr>
        {scores && (
          <tr>
            <th>评分</th>
            <td>{formatScore(scores.baseline)}</td>
            <td>{formatScore(scores.candidate)}</td>
            <td className="score-delta" style={delta ? { color: delta.colour } : undefined}>
              {delta?.text ?? "—"}
            </td>
          </tr>
        )}
        {summaryLines(before, after).map(({ label, before: was, after: now, unit }) => {
          const change = formatChange(was, now, unit);
          return (
            <tr key={label}>
              <th>{label}</th>
              <td>{unit === "seconds" ? formatSeconds(was) : was}</td>
              <td>{unit === "seconds" ? formatSeconds(now) : now}</td>
              <td className={changeClass(change)}>{change}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

/** Events per type, side by side. */
export function EventTypeTable({ before, after }: { before: Trace; after: Trace }) {
  const counts = eventTypeCounts(before.events, after.events);
  if (counts.length === 0) return null;
  return (
    <section className="trace-section">
      <h2 className="section-title">事件类型（{counts.length}）</h2>
      <table className="compare-summary compare-events">
        <thead>
          <tr>
            <th>类型</th>
            <th>基线</th>
            <th>候选</th>
            <th>变化</th>
          </tr>
        </thead>
        <tbody>
          {counts.map(({ type, before: was, after: now }) => {
            const change = formatChange(was, now, "count");
            return (
              <tr key={type}>
                <th>{type}</th>
                <td>{was}</td>
                <td>{now}</td>
                <td className={changeClass(change)}>{change}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </section>
  );
}
