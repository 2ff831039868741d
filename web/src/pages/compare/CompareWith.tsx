import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useNavigate } from "react-router";
import { loadIdCatalog } from "../common/idCatalog";
import { IdResult } from "../common/IdResult";
import { matchIds, MIN_PREFIX, pastedId, type IdEntry, type IdMatch } from "../common/idMatcher";
import { comparePath } from "./comparePath";
import { otherTraces } from "./otherTraces";
import "./compare.css";

function pickHint(text: string, loading: boolean): string {
  const id = pastedId(text);
  if (loading) return "正在读取列表…";
  if (!id) return "输入另一个 trace 的 ID（或其开头）";
  if (id.length < MIN_PREFIX) return `至少输入 ${MIN_PREFIX} 个字符`;
  return "没有匹配的 trace";
}

/** The field that picks the trace to compare with, matched as the id search matches. */
function TracePicker({ traceId, onClose }: { traceId: string; onClose(): void }) {
  const navigate = useNavigate();
  const [text, setText] = useState("");
  const [catalog, setCatalog] = useState<IdEntry[] | null>(null);
  const [selected, setSelected] = useState(0);
  const pending = useRef<Promise<IdEntry[]> | null>(null);
  const matches = useMemo(() => otherTraces(matchIds(text, catalog ?? []), traceId), [text, catalog, traceId]);

  useEffect(() => {
    let current = true;
    const loading = loadIdCatalog();
    pending.current = loading;
    void loading.then((entries) => current && setCatalog(entries));
    return () => {
      current = false;
    };
  }, []);

  // The trace open here is the baseline; the one picked, the candidate.
  const pick = (match: IdMatch | undefined) => {
    if (!match) return;
    onClose();
    navigate(comparePath(traceId, match.id));
  };

  const onKeyDown = async (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setSelected((at) => Math.max(0, Math.min(at + step, matches.length - 1)));
    } else if (event.key === "Escape") {
      onClose();
    } else if (event.key === "Enter") {
      event.preventDefault();
      // An id pasted and entered at once is matched once the lists have arrived.
      const entries = catalog ?? (await pending.current) ?? [];
      pick(catalog ? matches[selected] : otherTraces(matchIds(text, entries), traceId)[0]);
    }
  };

  return (
    <div className="id-search compare-pick">
      <input
        className="id-search-input"
        placeholder="对比的 trace ID…"
        aria-label="对比的 trace"
        value={text}
        spellCheck={false}
        autoFocus
        onBlur={onClose}
        onChange={(event) => {
          setText(event.target.value);
          setSelected(0);
        }}
        onKeyDown={(event) => void onKeyDown(event)}
      />
      <div className="id-search-results" role="listbox" aria-label="可对比的 trace">
        {matches.map((match, i) => (
          <IdResult key={match.id} match={match} selected={i === selected} onOpen={() => pick(match)} />
        ))}
        {matches.length === 0 && <div className="id-search-hint">{pickHint(text, catalog === null)}</div>}
      </div>
    </div>
  );
}

/** "对比…": this trace as the baseline against another, picked by id or its beginning. */
export function CompareWith({ traceId }: { traceId: string }) {
  const [picking, setPicking] = useState(false);
  return picking ? (
    <TracePicker traceId={traceId} onClose={() => setPicking(false)} />
  ) : (
    <button type="button" className="config-button small" onClick={() => setPicking(true)}>
      对比…
    </button>
  );
}
