import type { SkillStat } from "../../api/stats";
import { formatDuration, formatPercent } from "../common/format";
import { EmptyBox } from "../common/PageStates";

/** Fail rates above this share are shown as a warning. */
const FAIL_RATE_WARN = 0.1;

export function AgentStats({ skills }: { skills: SkillStat[] }) {
  return (
    <section className="monitor-section">
      <h2 className="section-title">Agent 调用统计</h2>
      {skills.length === 0 ? (
        <EmptyBox>暂无 skill 统计数据</EmptyBox>
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              <th>Agent</th>
              <th>调用次数</th>
              <th>失败率</th>
              <th>平均耗时</th>
            </tr>
          </thead>
          <tbody>
            {skills.map((skill) => (
              <tr key={skill.agent_name}>
                <td>{skill.agent_name}</td>
                <td>{skill.call_count}</td>
                <td className={skill.fail_rate > FAIL_RATE_WARN ? "cell-warn" : undefined}>
                  {formatPercent(skill.fail_rate)}
                </td>
                <td>{formatDuration(skill.avg_duration_ms)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
