import type { SubagentRelation } from "../../api/snapshots";

export function RelationsSection({ relations }: { relations: SubagentRelation[] }) {
  return (
    <section className="relations-section">
      <h2 className="section-title">编排关系</h2>
      <div className="relations">
        {relations.map((relation, i) => (
          <span key={i} className="relation-item">
            <span className="relation-from">{relation.from}</span>
            <span className="relation-arrow">→</span>
            <span className="relation-to">{relation.to}</span>
            <span className="relation-role">{relation.role}</span>
          </span>
        ))}
      </div>
    </section>
  );
}
