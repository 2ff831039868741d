import { clsx } from "clsx";
import type { ReactNode } from "react";
import type { AgentElement } from "../../api/snapshots";
import { DASH } from "../common/format";
import { promptExcerpt } from "./elementsDisplay";

function Block({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="agent-section">
      <div className="agent-section-title">{title}</div>
      {children}
    </div>
  );
}

export function AgentCard({ agent, open, onToggle }: { agent: AgentElement; open: boolean; onToggle: () => void }) {
  const { skills, middlewares } = agent;
  return (
    <div className={clsx("agent-card", open && "open")}>
      <button type="button" className="agent-card-head" aria-expanded={open} onClick={onToggle}>
        <span className={clsx("agent-kind", agent.kind)}>{agent.kind}</span>
        <span className="agent-name">{agent.name}</span>
        <span className="agent-meta">
          {skills.length} skills / {middlewares.length} middleware
        </span>
        <span className="caret">{open ? "▾" : "▸"}</span>
      </button>
      {open && (
        <div className="agent-card-body">
          {agent.prompt.body !== "" && (
            <Block title="Prompt">
              <pre className="agent-prompt">{promptExcerpt(agent.prompt.body)}</pre>
            </Block>
          )}
          {skills.length > 0 && (
            <Block title={`Skills（${skills.length}）`}>
              {skills.map((skill, i) => (
                <div key={i} className="skill-item">
                  <span className="skill-path">{skill.path}</span>
                  {skill.load_error && <span className="skill-error">⚠ {skill.load_error}</span>}
                </div>
              ))}
            </Block>
          )}
          {middlewares.length > 0 && (
            <Block title={`Middlewares（${middlewares.length}）`}>
              {middlewares.map((middleware, i) => (
                <div key={i} className="mw-item">
                  <span className="mw-class">{middleware.class_name || DASH}</span>
                  <span className="mw-hook">{middleware.hook || DASH}</span>
                </div>
              ))}
            </Block>
          )}
        </div>
      )}
    </div>
  );
}
