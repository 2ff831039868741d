import { useState } from "react";
import { PageHeader } from "../PageHeader";
import { PageLoading } from "../common/PageStates";
import { AgentCard } from "./AgentCard";
import { RelationsSection } from "./RelationsSection";
import { VersionSelector } from "./VersionSelector";
import { useAgentVersions } from "./useAgentVersions";
import { useSnapshotElements } from "./useSnapshotElements";
import "./harness.css";

export function AgentElementsPage() {
  const { versions, selected, select } = useAgentVersions();
  const elements = useSnapshotElements(selected);
  // Remembered by name, so the same agent stays open when another version is chosen.
  const [openAgent, setOpenAgent] = useState<string | null>(null);

  if (!versions) {
    return (
      <div className="harness-page">
        <PageLoading text="加载版本列表…" />
      </div>
    );
  }

  return (
    <div className="harness-page">
      <PageHeader title="Agent 要素" desc="透视各版本 Agent 的内部结构（prompt / skills / middleware）" />
      <VersionSelector versions={versions} selected={selected} onSelect={select} />
      {elements ? (
        <div className="elements-view">
          {elements.subagent_relations.length > 0 && <RelationsSection relations={elements.subagent_relations} />}
          <section className="agents-section">
            <h2 className="section-title">Agent 结构（{elements.agents.length}）</h2>
            <div className="agent-list">
              {elements.agents.map((agent, i) => (
                <AgentCard
                  key={`${i}-${agent.name}`}
                  agent={agent}
                  open={agent.name === openAgent}
                  onToggle={() => setOpenAgent(agent.name === openAgent ? null : agent.name)}
                />
              ))}
            </div>
          </section>
          {!elements.has_source && (
            <div className="source-warning">⚠ 此版本无源码快照（source_commit 缺失），仅显示配置信息</div>
          )}
        </div>
      ) : (
        <PageLoading text="加载 Agent 要素…" />
      )}
    </div>
  );
}
