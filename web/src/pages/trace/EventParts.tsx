import type { TraceEvent } from "../../api/traces";
import { matchPieces } from "./eventIndex";

function Marked({ text, pattern }: { text: string; pattern: RegExp | null }) {
  if (!pattern) return text;
  return matchPieces(text, pattern).map((piece, i) =>
    piece.match ? (
      <mark key={i} className="search-hit">
        {piece.text}
      </mark>
    ) : (
      piece.text
    ),
  );
}

/** What a line of either event view shows; `pattern` marks the searched text in agent, tool and error. */
export function EventParts({ event, pattern = null }: { event: TraceEvent; pattern?: RegExp | null }) {
  return (
    <>
      <span className="event-seq">#{event.sequence}</span>
      <span className="event-type">{event.type}</span>
      {event.agent_name && (
        <span className="event-agent">
          <Marked text={event.agent_name} pattern={pattern} />
        </span>
      )}
      {event.tool_name && (
        <span className="event-tool">
          <Marked text={event.tool_name} pattern={pattern} />
        </span>
      )}
      {event.error && (
        <span className="event-error">
          <Marked text={event.error} pattern={pattern} />
        </span>
      )}
    </>
  );
}
