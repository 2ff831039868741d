import { useNavigate } from "react-router";
import type { FailureStat } from "../../api/stats";

/** Rendered only when there is at least one pattern: an empty list hides the whole section. */
export function FailurePatterns({ failures }: { failures: FailureStat[] }) {
  const navigate = useNavigate();
  return (
    <section className="monitor-section">
      <h2 className="section-title">常见失败模式</h2>
      {failures.map((failure, index) => {
        const sample = failure.sample_trace_ids[0];
        return (
          // Patterns are not guaranteed unique; the server's order is the identity.
          <div key={index} className="failure-item">
            <span className="failure-count">{failure.count}×</span>
            <span className="failure-pattern" title={failure.error_pattern}>
              {failure.error_pattern}
            </span>
            {sample && (
              <button type="button" className="failure-link" onClick={() => navigate(`/traces/${sample}`)}>
                查看 →
              </button>
            )}
          </div>
        );
      })}
    </section>
  );
}
