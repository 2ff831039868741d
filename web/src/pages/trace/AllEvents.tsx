import { clsx } from "clsx";
import { useDeferredValue, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { List, useListRef, type RowComponentProps } from "react-window";
import type { TraceEvent } from "../../api/traces";
import { copyText } from "../common/clipboard";
import { useContextMenu } from "../common/ContextMenu";
import { CopyButton } from "../common/CopyButton";
import { FilterChips } from "../common/FilterChips";
import { useListKeys } from "../common/useListKeys";
import { EventIndex, lowerBound, stepMatch, type EventListView } from "./eventIndex";
import { EventParts } from "./EventParts";

const ROW_HEIGHT = 20;
const BOX_HEIGHT = 400;
/** Within this many pixels of the bottom the list counts as showing the newest events. */
const AT_END_SLACK = ROW_HEIGHT;
const NO_TYPES: ReadonlySet<string> = new Set();

const eventJson = (event: TraceEvent) => JSON.stringify(event, null, 2);

/** Index of `position` among the first `count` entries of `list`, -1 when it is not there. */
function indexIn(list: readonly number[], count: number, position: number): number {
  const at = lowerBound(list, position, count);
  return at < count && list[at] === position ? at : -1;
}

interface RowProps {
  view: EventListView;
  cursor: number;
  onPick(position: number): void;
  onMenu(event: MouseEvent, position: number): void;
}

function EventRow({ index, style, ariaAttributes, view, cursor, onPick, onMenu }: RowComponentProps<RowProps>) {
  const position = view.rows[index];
  const event = view.event(position);
  const match = view.pattern !== null && indexIn(view.matches, view.matchCount, position) >= 0;
  return (
    <div
      {...ariaAttributes}
      style={style}
      className={clsx("event-line", "all-events-row", `event-${event.type}`, match && "match", position === cursor && "cursor")}
      onClick={() => onPick(position)}
      onContextMenu={(mouse) => onMenu(mouse, position)}
    >
      <EventParts event={event} pattern={view.pattern} />
      <CopyButton text={() => JSON.stringify(event)} what="事件 JSON" label="{}" />
    </div>
  );
}

function TypeChips({ view, types, onChange }: { view: EventListView; types: ReadonlySet<string>; onChange(types: ReadonlySet<string>): void }) {
  const chips = [...view.counts].map(([type, count]) => ({ key: type, label: type, count }));
  return <FilterChips total={view.total} chips={chips} chosen={types} onChange={onChange} />;
}

function EventDetail({ event, onClose }: { event: TraceEvent; onClose(): void }) {
  return (
    <div className="events-detail">
      <div className="events-detail-head">
        <span>事件 #{event.sequence}</span>
        <CopyButton text={() => JSON.stringify(event)} what="事件 JSON" label="复制 JSON" />
        <button type="button" className="copy-button" aria-label="关闭" onClick={onClose}>
          ✕
        </button>
      </div>
      <pre className="events-json">{eventJson(event)}</pre>
    </div>
  );
}

/**
 * Every event of the trace in a list that draws only its visible rows, with a filter by type
 * and a search over agent, tool and error. Live events keep arriving into it; while the newest
 * row is in view it stays in view.
 */
export function AllEvents({ held, live, following }: { held: readonly TraceEvent[]; live: readonly TraceEvent[]; following: boolean }) {
  const [types, setTypes] = useState(NO_TYPES);
  const [text, setText] = useState("");
  // The whole list is searched again on each key typed; typing must not wait for it.
  const searched = useDeferredValue(text);
  const [index] = useState(() => new EventIndex());
  const view = useMemo(() => index.update(held, live, types, searched), [index, held, live, types, searched]);
  const [cursor, setCursor] = useState(-1);
  const [opened, setOpened] = useState(-1);
  const listRef = useListRef(null);
  const { open: openMenu, menu } = useContextMenu();

  // A row to bring into view once the list has rendered it; new rows while the newest is in view.
  const scrollTo = useRef<number>(-1);
  const atEnd = useRef(following);
  const drawnRows = useRef(0);
  useLayoutEffect(() => {
    const list = listRef.current;
    const row = scrollTo.current;
    const grown = view.rowCount > drawnRows.current;
    scrollTo.current = -1;
    drawnRows.current = view.rowCount;
    if (row >= 0 && row < view.rowCount) list?.scrollToRow({ index: row, align: "smart" });
    else if (grown && following && atEnd.current) list?.scrollToRow({ index: view.rowCount - 1, align: "end" });
  });

  const goTo = (position: number) => {
    if (position < 0) return;
    const row = indexIn(view.rows, view.rowCount, position);
    if (row < 0) return;
    atEnd.current = false;
    scrollTo.current = row;
    setCursor(position);
  };

  // A new search goes to its first match from the cursor on.
  const lastPattern = useRef(view.pattern);
  useLayoutEffect(() => {
    if (lastPattern.current === view.pattern) return;
    lastPattern.current = view.pattern;
    if (view.pattern && view.matchCount > 0) goTo(stepMatch(view.matches, view.matchCount, cursor - 1, 1));
  });

  const cursorRow = indexIn(view.rows, view.rowCount, cursor);
  const keys = useListKeys({
    count: view.rowCount,
    cursor: cursorRow,
    onMove: (row) => goTo(view.rows[row]),
    onOpen: (row) => setOpened(opened === view.rows[row] ? -1 : view.rows[row]),
    primary: true,
  });

  const step = (direction: 1 | -1) => goTo(stepMatch(view.matches, view.matchCount, cursor, direction));
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    } else if (event.key === "Escape") {
      event.currentTarget.blur();
    }
  };

  const currentMatch = indexIn(view.matches, view.matchCount, cursor);
  const onMenu = (mouse: MouseEvent, position: number) =>
    openMenu(mouse, [
      { label: "复制事件 JSON", run: () => void copyText(JSON.stringify(view.event(position)), "事件 JSON") },
      {
        label: "查看事件详情",
        run: () => {
          setCursor(position);
          setOpened(position);
        },
      },
    ]);

  return (
    <div className="all-events">
      <TypeChips view={view} types={types} onChange={setTypes} />
      <div className="events-search-bar">
        <input
          className="config-input events-search"
          aria-label="搜索事件"
          placeholder="搜索 agent / 工具 / 错误（Enter 下一个，Shift+Enter 上一个）"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onSearchKey}
        />
        <span className="events-search-count">
          {view.pattern ? (view.matchCount === 0 ? "无匹配" : `${currentMatch >= 0 ? currentMatch + 1 : "–"} / ${view.matchCount}`) : ""}
        </span>
        <button type="button" className="config-button small" disabled={view.matchCount === 0} aria-label="上一个匹配" onClick={() => step(-1)}>
          ↑
        </button>
        <button type="button" className="config-button small" disabled={view.matchCount === 0} aria-label="下一个匹配" onClick={() => step(1)}>
          ↓
        </button>
      </div>
      {view.rowCount === 0 ? (
        <div className="all-events-list events-empty">没有该类型的事件</div>
      ) : (
        <List
          className="all-events-list"
          listRef={listRef}
          rowComponent={EventRow}
          rowCount={view.rowCount}
          rowHeight={ROW_HEIGHT}
          rowProps={{
            view,
            cursor,
            onPick: (position: number) => {
              setCursor(position);
              setOpened(position);
            },
            onMenu,
          }}
          overscanCount={10}
          style={{ height: Math.min(view.rowCount * ROW_HEIGHT + 2, BOX_HEIGHT) }}
          tabIndex={0}
          aria-label="全部事件"
          {...keys.listProps}
          onScroll={(scroll) => {
            const element = scroll.currentTarget;
            atEnd.current = element.scrollHeight - element.scrollTop - element.clientHeight <= AT_END_SLACK;
          }}
        />
      )}
      {opened >= 0 && opened < view.total && <EventDetail event={view.event(opened)} onClose={() => setOpened(-1)} />}
      {menu}
    </div>
  );
}
