import type { StatsOverview } from "../../api/stats";
import { DASH, formatCount, formatDuration, formatPercent } from "../common/format";

/** Succeeded runs per hundred with one decimal; a dash while there is nothing to divide by. */
export function successRate(overview: StatsOverview | null): string {
  const total = overview?.total ?? 0;
  if (total <= 0) return DASH;
  return (((overview?.success ?? 0) / total) * 100).toFixed(1);
}

function StatCard({ value, label, sub }: { value: string | number; label: string; sub: string }) {
  return (
    <div className="stat-card">
      <div className="stat-value">{value}</div>
      <div className="stat-label">{label}</div>
      <div className="stat-sub">{sub}</div>
    </div>
  );
}

export function StatCards({ overview }: { overview: StatsOverview | null }) {
  const o = overview ?? {};
  return (
    <div className="stats-grid">
      <StatCard value={o.total ?? 0} label="总运行数" sub={`成功 ${o.success ?? 0} / 失败 ${o.failed ?? 0}`} />
      <StatCard value={`${successRate(overview)}%`} label="成功率" sub={`错误率 ${formatPercent(o.error_rate ?? 0)}`} />
      <StatCard
        value={formatCount(o.total_tokens ?? 0)}
        label="总 Token"
        sub={`入 ${formatCount(o.total_input_tokens ?? 0)} / 出 ${formatCount(o.total_output_tokens ?? 0)}`}
      />
      <StatCard
        value={formatDuration(o.duration_p50)}
        label="P50 延迟"
        sub={`P90 ${formatDuration(o.duration_p90)} / P99 ${formatDuration(o.duration_p99)}`}
      />
    </div>
  );
}
