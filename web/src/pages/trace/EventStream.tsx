import { memo, useMemo } from "react";
import type { TraceEvent } from "../../api/traces";
import { useStickToEnd } from "../common/useStickToEnd";
import { lastEvents } from "./traceDisplay";

/** The box shows only the tail; the heading counts every event. */
const SHOWN_EVENTS = 100;

const EventLine = memo(function EventLine({ event }: { event: TraceEvent }) {
  return (
    <div className={`event-line event-${event.type}`}>
      <span className="event-seq">#{event.sequence}</span>
      <span className="event-type">{event.type}</span>
      {event.agent_name && <span className="event-agent">{event.agent_name}</span>}
      {event.tool_name && <span className="event-tool">{event.tool_name}</span>}
      {event.error && <span className="event-error">{event.error}</span>}
    </div>
  );
});

export function EventStream({
  held,
  live,
  following,
}: {
  held: readonly TraceEvent[];
  live: readonly TraceEvent[];
  following: boolean;
}) {
  const total = held.length + live.length;
  const shown = useMemo(() => lastEvents(held, live, SHOWN_EVENTS), [held, live]);
  const { box, onScroll } = useStickToEnd(following, shown);
  if (total === 0) return null;
  // Keys are positions in the whole list, so lines already shown keep theirs as events append.
  const first = total - shown.length;
  return (
    <section className="trace-section">
      <h2 className="section-title">事件流（{total}）</h2>
      <div className="event-stream" ref={box} onScroll={onScroll}>
        {shown.map((event, index) => (
          <EventLine key={first + index} event={event} />
        ))}
      </div>
    </section>
  );
}
