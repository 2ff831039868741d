import { memo, useMemo, useState } from "react";
import type { TraceEvent } from "../../api/traces";
import { useStickToEnd } from "../common/useStickToEnd";
import { AllEvents } from "./AllEvents";
import { EventParts } from "./EventParts";
import { lastEvents } from "./traceDisplay";

/** The box shows only the tail; the heading counts every event. */
const SHOWN_EVENTS = 100;

const EventLine = memo(function EventLine({ event }: { event: TraceEvent }) {
  return (
    <div className={`event-line event-${event.type}`}>
      <EventParts event={event} />
    </div>
  );
});

/** The box of the last events, as it has always been. */
function TailBox({
  held,
  live,
  following,
}: {
  held: readonly TraceEvent[];
  live: readonly TraceEvent[];
  following: boolean;
}) {
  const shown = useMemo(() => lastEvents(held, live, SHOWN_EVENTS), [held, live]);
  const { box, onScroll } = useStickToEnd(following, shown);
  // Keys are positions in the whole list, so lines already shown keep theirs as events append.
  const first = held.length + live.length - shown.length;
  return (
    <div className="event-stream" ref={box} onScroll={onScroll}>
      {shown.map((event, index) => (
        <EventLine key={first + index} event={event} />
      ))}
    </div>
  );
}

/** The last events by default; beside them, the switch to every event with filter and search. */
export function EventStream({
  held,
  live,
  following,
}: {
  held: readonly TraceEvent[];
  live: readonly TraceEvent[];
  following: boolean;
}) {
  const [all, setAll] = useState(false);
  const total = held.length + live.length;
  if (total === 0) return null;
  return (
    <section className="trace-section">
      <div className="section-head">
        <h2 className="section-title">事件流（{total}）</h2>
        <button type="button" className="events-all-toggle" aria-pressed={all} onClick={() => setAll(!all)}>
          {all ? "仅显示最近 100 条" : "显示全部事件"}
        </button>
      </div>
      {all ? (
        <AllEvents held={held} live={live} following={following} />
      ) : (
        <TailBox held={held} live={live} following={following} />
      )}
    </section>
  );
}
