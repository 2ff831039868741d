import { clsx } from "clsx";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { FilterChips } from "../common/FilterChips";
import { DASH } from "../common/format";
import { filterRows, statusChips } from "../common/listView";
import { EmptyBox, NoMatch } from "../common/PageStates";
import { textOf } from "../common/shapes";
import { useListCursor } from "../common/useListCursor";
import { formatListTime, statusLabel } from "./sessionDisplay";
import type { SessionRecord, SessionSource } from "./sessionSource";

export interface SessionListProps<S extends SessionRecord> {
  title: string;
  emptyText: string;
  sessions: S[];
  selectedId: string | null;
  source: Pick<SessionSource<S>, "idOf" | "traceIdsOf" | "statusLabels">;
  badge(session: S): ReactNode;
  meta(session: S): ReactNode;
  onSelect(session: S): void;
}

const statusOf = (session: SessionRecord) => textOf(session.status);

/**
 * The history, narrowed by status chips and by a piece of a trace id as the operator types; j/k
 * move through the entries shown, Enter selects the one under the cursor, as a click does.
 */
export function SessionList<S extends SessionRecord>(props: SessionListProps<S>) {
  const { sessions, selectedId } = props;
  const { idOf, traceIdsOf, statusLabels } = props.source;
  const [chosen, setChosen] = useState<ReadonlySet<string>>(() => new Set());
  const [query, setQuery] = useState("");
  const chips = useMemo(
    () =>
      statusChips(sessions, statusOf, Object.keys(statusLabels), chosen).map(({ status, count }) => ({
        key: status,
        label: status === "" ? DASH : statusLabel(statusLabels, status),
        count,
      })),
    [sessions, statusLabels, chosen],
  );
  const shown = useMemo(() => filterRows(sessions, chosen, statusOf, query, traceIdsOf), [sessions, chosen, query, traceIdsOf]);
  const cursor = useListCursor(shown, idOf, props.onSelect, selectedId);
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
      {sessions.length > 0 && (
        <div className="session-filter">
          <FilterChips total={sessions.length} chips={chips} chosen={chosen} onChange={setChosen} />
          <input
            className="config-input list-filter"
            aria-label="按 trace id 筛选"
            placeholder="按 trace id 筛选…"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
        </div>
      )}
      <div className="session-list" tabIndex={-1} {...cursor.listProps}>
        {sessions.length === 0 ? (
          <EmptyBox>{props.emptyText}</EmptyBox>
        ) : shown.length === 0 ? (
          <NoMatch>没有符合筛选的记录</NoMatch>
        ) : (
          shown.map((session) => (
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
