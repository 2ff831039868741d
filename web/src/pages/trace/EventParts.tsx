import type { TraceEvent } from "../../api/traces";
import { textOf } from "../common/shapes";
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
  const agent = textOf(event.agent_name);
  const tool = textOf(event.tool_name);
  const error = textOf(event.error);
  return (
    <>
      <span className="event-seq">#{event.sequence}</span>
      <span className="event-type">{event.type}</span>
      {agent && (
        <span className="event-agent">
          <Marked text={agent} pattern={pattern} />
        </span>
      )}
      {tool && (
        <span className="event-tool">
          <Marked text={tool} pattern={pattern} />
        </span>
      )}
      {error && (
        <span className="event-error">
          <Marked text={error} pattern={pattern} />
        </span>
      )}
    </>
  );
}
