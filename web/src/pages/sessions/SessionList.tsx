import { clsx } from "clsx";
import type { ReactNode } from "react";
import { EmptyBox } from "../common/PageStates";
import { formatListTime } from "./sessionDisplay";
import type { SessionRecord } from "./sessionSource";

export interface SessionListProps<S extends SessionRecord> {
  title: string;
  emptyText: string;
  sessions: S[];
  selectedId: string | null;
  idOf(session: S): string;
  badge(session: S): ReactNode;
  meta(session: S): ReactNode;
  onSelect(session: S): void;
}

export function SessionList<S extends SessionRecord>(props: SessionListProps<S>) {
  const { sessions, selectedId, idOf } = props;
  return (
    <aside className="evolve-sidebar">
      <div className="sidebar-title">
        {props.title}（{sessions.length}）
      </div>
      <div className="session-list">
        {sessions.length === 0 ? (
          <EmptyBox>{props.emptyText}</EmptyBox>
        ) : (
          sessions.map((session) => (
            <button
              key={idOf(session)}
              type="button"
              className={clsx("session-item", idOf(session) === selectedId && "active")}
              onClick={() => props.onSelect(session)}
            >
              <div className="session-item-head">
                {props.badge(session)}
                <span className="session-time">{formatListTime(session.created_at)}</span>
              </div>
              <div className="session-item-meta">{props.meta(session)}</div>
            </button>
          ))
        )}
      </div>
    </aside>
  );
}
