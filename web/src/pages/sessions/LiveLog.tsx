import { memo } from "react";
import type { ProgressEvent } from "../../api/progress";
import { useStickToEnd } from "../common/useStickToEnd";
import { logTypeColour } from "./sessionDisplay";

export function StreamingBadge() {
  return (
    <span className="streaming-badge">
      <span className="pulse" />
      实时流中…
    </span>
  );
}

const LogLine = memo(function LogLine({ event }: { event: ProgressEvent }) {
  return (
    <div className={`log-line log-${event.type}`}>
      <span className="log-type" style={{ color: logTypeColour(event.type) }}>
        {event.type}
      </span>
      {event.message !== undefined && <span className="log-msg">{event.message}</span>}
      {event.tool !== undefined && <span className="log-tool">🔧 {event.tool}</span>}
    </div>
  );
});

/** The live log; while `following`, it keeps its newest line in view. */
export function LiveLog({ lines, following }: { lines: ProgressEvent[]; following: boolean }) {
  const { box, onScroll } = useStickToEnd(following, lines);
  return (
    <div className="log-stream" ref={box} onScroll={onScroll}>
      {lines.map((event, index) => (
        <LogLine key={index} event={event} />
      ))}
    </div>
  );
}
