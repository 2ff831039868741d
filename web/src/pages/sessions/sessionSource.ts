import { recordsOf } from "../common/shapes";

/** What the two pages' history lists hold: an entry with a status and a creation time. */
export interface SessionRecord {
  status: string;
  created_at: string;
}

/** One option of the start box: a trace, shown with its status. `key` tells equal traces apart. */
export interface StartChoice {
  key: string;
  traceId: string;
  status: string;
}

export interface SessionLists<S> {
  sessions: S[];
  choices: StartChoice[];
}

/** What a page gives the shared frame: its records, its reads and its texts. */
export interface SessionSource<S extends SessionRecord> {
  /** Both lists of one reload, each falling back to empty on its own. */
  load(): Promise<SessionLists<S>>;
  idOf(session: S): string;
  /** The trace ids an entry is found by in the history's filter. */
  traceIdsOf(session: S): ReadonlyArray<string | null>;
  /** The operator's words for the statuses the page knows, in the order their chips stand. */
  statusLabels: Readonly<Record<string, string>>;
  /** Starts work on a trace; resolves with the new entry's id as the answer gave it. */
  start(traceId: string): Promise<unknown>;
  streamPath(id: string): string;
  /** The page's own path, where a click on an ending's notification opens the entry. */
  path: string;
  /** How a system notification tells that an entry's work ended, as the list shows it now. */
  ending(session: S): { title: string; body: string };
  /** Toast texts: the start's success prefix (the short id follows) and its failure fallback. */
  startedText: string;
  startFailedText: string;
}

/**
 * The members of a list answer that the page can show: records whose `idKey` is a text. A missing
 * or malformed list counts as empty.
 */
export function entriesOf<T>(list: unknown, idKey: string): T[] {
  return recordsOf<Record<string, unknown>>(list).filter((entry) => typeof entry[idKey] === "string") as T[];
}
