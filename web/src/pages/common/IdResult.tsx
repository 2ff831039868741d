import { clsx } from "clsx";
import { KIND_LABELS, type IdMatch } from "./idMatcher";
import "./idResult.css";

/** One match offered, as the id search and the trace pickers show it. */
export function IdResult({ match, selected, onOpen }: { match: IdMatch; selected: boolean; onOpen(): void }) {
  return (
    <button
      type="button"
      role="option"
      aria-selected={selected}
      className={clsx("plain-row", "id-result", selected && "selected")}
      // Keeps the focus in the field, so that the click is not lost to its blur.
      onMouseDown={(event) => event.preventDefault()}
      onClick={onOpen}
    >
      <span className={clsx("id-kind", `id-kind-${match.kind}`)}>{KIND_LABELS[match.kind]}</span>
      <span className="id-value">{match.id}</span>
      <span className="id-detail">{match.guessed ? "作为 trace ID 打开" : [match.status, match.detail].filter(Boolean).join(" · ")}</span>
    </button>
  );
}
