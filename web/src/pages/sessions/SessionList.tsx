import { clsx } from "clsx";
import { useEffect, type ReactNode } from "react";
import { EmptyBox } from "../common/PageStates";
import { useListCursor } from "../common/useListCursor";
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

/** j/k move through the history, Enter selects the entry under the cursor, as a click does. */
export function SessionList<S extends SessionRecord>(props: SessionListProps<S>) {
  const { sessions, selectedId, idOf } = props;
  const cursor = useListCursor(sessions, idOf, props.onSelect, selectedId);
  const { setCursorId } = cursor;
  // A selection made otherwise (a click, an entry opened by its id) takes the cursor along.
  useEffect(() => {
    if (selectedId) setCursorId(selectedId);
  }, [selectedId, setCursorId]);
  return (
    <aside className="evolve-sidebar">
      <div className="sidebar-title">
        {props.title}（{sessions.length}）
      </div>
      <div className="session-list" tabIndex={-1} {...cursor.listProps}>
        {sessions.length === 0 ? (
          <EmptyBox>{props.emptyText}</EmptyBox>
        ) : (
          sessions.map((session) => (
            <button
              key={idOf(session)}
              type="button"
              className={clsx("session-item", idOf(session) === selectedId && "active", cursor.isCursor(session) && "kbd-cursor")}
              ref={cursor.isCursor(session) ? cursor.cursorRef : undefined}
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
