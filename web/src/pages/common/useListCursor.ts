import { useCallback, useState } from "react";
import { useListKeys } from "./useListKeys";
import "./listCursor.css";

/**
 * The keyboard cursor of a page's main list whose entries reload on a timer: the cursor stays on
 * its entry by id, wherever a reload moves it. j/k (and the arrow keys) move it, Enter opens
 * the entry under it. `initial` puts it on an entry from the start (one opened by its id).
 */
export function useListCursor<T>(items: readonly T[], idOf: (item: T) => string, onOpen: (item: T) => void, initial: string | null = null) {
  const [cursorId, setCursorId] = useState<string | null>(initial);
  const cursor = cursorId === null ? -1 : items.findIndex((item) => idOf(item) === cursorId);
  const { listProps } = useListKeys({
    count: items.length,
    cursor,
    onMove: (row) => setCursorId(idOf(items[row])),
    onOpen: (row) => onOpen(items[row]),
    primary: true,
  });
  // The row that takes the cursor is brought into view as it does.
  const cursorRef = useCallback((row: HTMLElement | null) => row?.scrollIntoView?.({ block: "nearest" }), []);
  return {
    listProps,
    isCursor: (item: T) => idOf(item) === cursorId,
    cursorRef,
    setCursorId,
  };
}
