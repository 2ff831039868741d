import { PageHeader } from "../PageHeader";
import { PageLoading } from "../common/PageStates";
import { ActiveRuns } from "./ActiveRuns";
import { AgentStats } from "./AgentStats";
import { FailurePatterns } from "./FailurePatterns";
import { StatCards } from "./StatCards";
import { useMonitorData } from "./useMonitorData";
import "./monitor.css";

export function MonitorPage() {
  const data = useMonitorData();
  return (
    <div className="monitor-page">
      {data ? (
        <>
          <PageHeader title="监测大盘" desc="总览运行健康度、活跃任务与失败模式（每 5 秒自动刷新）" />
          <StatCards overview={data.overview} />
          <ActiveRuns runs={data.runs} />
          <AgentStats skills={data.skills} />
          {data.failures.length > 0 && <FailurePatterns failures={data.failures} />}
        </>
      ) : (
        <PageLoading text="加载监测数据…" />
      )}
    </div>
  );
}
