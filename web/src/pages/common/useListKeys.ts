import { useEffect, useRef, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { listKeyOf, moveCursor } from "./listKeys";

export interface ListKeysOptions {
  count: number;
  /** The row the cursor is on, -1 for none. */
  cursor: number;
  onMove(row: number): void;
  onOpen?(row: number): void;
  /**
   * The page's main list also takes the keys while nothing has the focus, so that j/k work as
   * soon as the page shows. Other lists take them once they have the focus.
   */
  primary?: boolean;
}

/**
 * j/k and the arrow keys move a list's cursor, Home/End jump to its ends, Enter opens the row
 * under the cursor. Give `onKeyDown` to the list's focusable element.
 */
export function useListKeys(options: ListKeysOptions) {
  const latest = useRef(options);
  latest.current = options;

  const handle = (event: KeyboardEvent | ReactKeyboardEvent): void => {
    const key = listKeyOf(event);
    if (!key) return;
    const { count, cursor, onMove, onOpen } = latest.current;
    if (key === "open") {
      if (cursor < 0 || cursor >= count || !onOpen) return;
      event.preventDefault();
      onOpen(cursor);
      return;
    }
    const next = moveCursor(cursor, count, key);
    event.preventDefault();
    if (next !== cursor) onMove(next);
  };
  const handleRef = useRef(handle);
  handleRef.current = handle;

  const primary = options.primary ?? false;
  useEffect(() => {
    if (!primary) return;
    const onKey = (event: KeyboardEvent) => {
      const focus = document.activeElement;
      if (!event.defaultPrevented && (focus === null || focus === document.body)) handleRef.current(event);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [primary]);

  return { onKeyDown: (event: ReactKeyboardEvent) => handle(event) };
}
