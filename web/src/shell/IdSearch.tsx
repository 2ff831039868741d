import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useNavigate } from "react-router";
import { loadIdCatalog } from "../pages/common/idCatalog";
import { IdResult } from "../pages/common/IdResult";
import { matchIds, MIN_PREFIX, pastedId, targetOf, type IdEntry, type IdMatch } from "../pages/common/idMatcher";
import "./idSearch.css";

/** Ctrl+K, whatever the keyboard layout makes of the letter. */
function isOpenChord(event: globalThis.KeyboardEvent): boolean {
  return event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey && (event.code === "KeyK" || event.key.toLowerCase() === "k");
}

function Hint({ text, loading, count }: { text: string; loading: boolean; count: number }) {
  if (count > 0) return null;
  let hint = "粘贴 trace、测试、评估或进化会话的 ID（或其开头）";
  if (loading) hint = "正在读取列表…";
  else if (pastedId(text).length > 0 && pastedId(text).length < MIN_PREFIX) hint = `至少输入 ${MIN_PREFIX} 个字符`;
  else if (pastedId(text)) hint = "没有匹配的 ID";
  return <div className="id-search-hint">{hint}</div>;
}

/**
 * The shell's search box: a trace, test, evaluation or evolution session opened by pasting its
 * id or the id's beginning. Ctrl+K puts the cursor in it from anywhere in the console.
 */
export function IdSearch() {
  const navigate = useNavigate();
  const field = useRef<HTMLInputElement>(null);
  const [text, setText] = useState("");
  const [focused, setFocused] = useState(false);
  const [catalog, setCatalog] = useState<IdEntry[] | null>(null);
  const loading = useRef<Promise<IdEntry[]> | null>(null);
  const [selected, setSelected] = useState(0);
  const matches = useMemo(() => matchIds(text, catalog ?? []), [text, catalog]);

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (!isOpenChord(event)) return;
      event.preventDefault();
      field.current?.focus();
      field.current?.select();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  // The lists are read afresh each time the box is entered, so that new records can be found.
  const load = () => {
    setCatalog(null);
    const pending = loadIdCatalog();
    loading.current = pending;
    void pending.then((entries) => {
      if (loading.current === pending) setCatalog(entries);
    });
  };

  const open = (match: IdMatch | undefined) => {
    if (!match) return;
    const { path, state } = targetOf(match);
    setText("");
    field.current?.blur();
    navigate(path, { state });
  };

  const onKeyDown = async (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setSelected((at) => Math.max(0, Math.min(at + step, matches.length - 1)));
    } else if (event.key === "Escape") {
      setText("");
      field.current?.blur();
    } else if (event.key === "Enter") {
      event.preventDefault();
      // An id pasted and entered at once is matched once the lists have arrived.
      const entries = catalog ?? (await loading.current) ?? [];
      open(catalog ? matches[selected] : matchIds(text, entries)[0]);
    }
  };

  return (
    <div className="id-search">
      <input
        ref={field}
        className="id-search-input"
        placeholder="按 ID 打开…"
        aria-label="按 ID 打开"
        value={text}
        spellCheck={false}
        onFocus={() => {
          setFocused(true);
          load();
        }}
        onBlur={() => setFocused(false)}
        onChange={(event) => {
          setText(event.target.value);
          setSelected(0);
        }}
        onKeyDown={(event) => void onKeyDown(event)}
      />
      <kbd className="id-search-key">Ctrl K</kbd>
      {focused && (
        <div className="id-search-results" role="listbox" aria-label="匹配的 ID">
          {matches.map((match, i) => (
            <IdResult key={`${match.kind} ${match.id}`} match={match} selected={i === selected} onOpen={() => open(match)} />
          ))}
          <Hint text={text} loading={catalog === null} count={matches.length} />
        </div>
      )}
    </div>
  );
}
