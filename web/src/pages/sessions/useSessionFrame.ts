import { useCallback, useEffect, useRef, useState } from "react";
import { useLocation } from "react-router";
import { toast } from "../../toast/toast";
import type { ProgressEvent } from "../../api/progress";
import { useTellEnding } from "../common/endNotices";
import { toastError } from "../common/notify";
import { shortId } from "../common/format";
import { openedId, type OpenById } from "../common/openedById";
import { usePolledData } from "../common/usePolledData";
import { followProgress } from "./followProgress";
import type { SessionRecord, SessionSource, StartChoice } from "./sessionSource";

export const SESSIONS_PERIOD_MS = 10000;

const NO_SESSIONS: never[] = [];
const NO_CHOICES: StartChoice[] = [];

export interface SessionFrameState<S> {
  sessions: S[];
  choices: StartChoice[];
  /** The entry clicked last, refreshed from every reload that still lists it. */
  selected: S | null;
  select(session: S): void;
  /** The trace chosen in the start box ("" for none). */
  chosen: string;
  choose(traceId: string): void;
  starting: boolean;
  start(): Promise<void>;
  /** Events received since the log was last cleared. */
  log: ProgressEvent[];
  /** A live stream is being followed. */
  streaming: boolean;
  /** Reads both lists again now (after an action that changed them); resolves once they show. */
  reload(): Promise<void>;
}

/**
 * The state both the evaluation and the evolution page keep: the two lists read every 10 s, the
 * selected entry, the start box, and the one live stream being followed. Leaving the page stops
 * the reloads and the stream. `source` must keep its identity (a module-level constant).
 */
export function useSessionFrame<S extends SessionRecord>(source: SessionSource<S>): SessionFrameState<S> {
  const { data, reload } = usePolledData(source.load, SESSIONS_PERIOD_MS);
  const [selected, setSelected] = useState<S | null>(null);
  const [picked, choose] = useState("");
  const [starting, setStarting] = useState(false);
  const [log, setLog] = useState<ProgressEvent[]>([]);
  const [streaming, setStreaming] = useState(false);
  const following = useRef<AbortController | null>(null);
  const shown = useRef(true);
  // Followed entries whose stream closed on their ending, until a reload lists how they ended.
  const ended = useRef(new Set<string>());
  const tellEnding = useTellEnding();
  const choices = data?.choices ?? NO_CHOICES;
  // A trace that a reload no longer lists is not chosen any more: the drop-down shows its
  // placeholder, and the start button must not send what the operator can no longer see.
  const chosen = choices.some((choice) => choice.traceId === picked) ? picked : "";

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
      following.current?.abort();
    };
  }, []);

  // A reload that still lists the selected entry shows its new state (a finished evaluation's
  // scores, a published session without its review buttons); one that does not keeps the last.
  // Taken over while rendering, so the entry never shows an older state than the list beside it.
  const [refreshedBy, setRefreshedBy] = useState(data);
  if (refreshedBy !== data) {
    setRefreshedBy(data);
    if (data && selected) {
      const id = source.idOf(selected);
      setSelected(data.sessions.find((session) => source.idOf(session) === id) ?? selected);
    }
  }

  // The list says how the work ended (an evolution's "end" may be done or awaiting review).
  useEffect(() => {
    if (!data) return;
    for (const session of data.sessions) {
      const id = source.idOf(session);
      if (!ended.current.has(id) || session.status === "running") continue;
      ended.current.delete(id);
      const state: OpenById = { open: id };
      tellEnding({ ...source.ending(session), key: `${source.path}/${id}`, path: source.path, state });
    }
  }, [data, source, tellEnding]);

  const stopFollowing = useCallback(() => {
    following.current?.abort();
    following.current = null;
    setStreaming(false);
  }, []);

  const follow = useCallback(
    (id: string) => {
      following.current?.abort();
      if (!shown.current) return;
      const controller = new AbortController();
      const { signal } = controller;
      following.current = controller;
      setStreaming(true);
      const append = (event: ProgressEvent) => setLog((lines) => [...lines, event]);
      followProgress(source.streamPath(id), append, signal).then(
        (end) => {
          if (signal.aborted || end === "closed") return;
          ended.current.add(id);
          setStreaming(false);
          void reload();
        },
        (failure) => {
          if (signal.aborted) return;
          toastError(failure, "实时流中断");
          setStreaming(false);
        },
      );
    },
    [source, reload],
  );

  // Whatever was being followed belongs to another entry: it must not fill this one's log.
  const select = useCallback(
    (session: S) => {
      stopFollowing();
      setSelected(session);
      setLog([]);
      if (session.status === "running") follow(source.idOf(session));
    },
    [source, follow, stopFollowing],
  );

  const start = useCallback(async () => {
    if (!chosen) return;
    stopFollowing();
    setStarting(true);
    setLog([]);
    try {
      const id = await source.start(chosen);
      toast.success(`${source.startedText}${shortId(id, 8)}`);
      // An answer without the id still means the work started: the reload lists it.
      if (typeof id === "string" && id !== "") follow(id);
      void reload();
    } catch (failure) {
      toastError(failure, source.startFailedText);
    } finally {
      setStarting(false);
    }
  }, [source, chosen, follow, reload, stopFollowing]);

  // An entry opened by its id (Ctrl+K) is selected as soon as a read lists it, once per opening.
  const { state, key } = useLocation();
  const opened = openedId(state);
  const openedBy = useRef<string | null>(null);
  useEffect(() => {
    if (!data || !opened || openedBy.current === key) return;
    const session = data.sessions.find((entry) => source.idOf(entry) === opened);
    if (!session) return;
    openedBy.current = key;
    select(session);
  }, [data, opened, key, source, select]);

  return {
    sessions: data?.sessions ?? NO_SESSIONS,
    choices,
    selected,
    select,
    chosen,
    choose,
    starting,
    start,
    log,
    streaming,
    reload,
  };
}
