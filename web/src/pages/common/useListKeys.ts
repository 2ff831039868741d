import { useEffect, useId, useRef, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { listKeyOf, moveCursor } from "./listKeys";

export interface ListKeysOptions {
  count: number;
  /** The row the cursor is on, -1 for none. */
  cursor: number;
  onMove(row: number): void;
  onOpen?(row: number): void;
  /**
   * The page's main list also takes j, k and Enter pressed outside any list, so that they work as
   * soon as the page shows; other lists take the keys once they have the focus. The arrows, Home
   * and End outside a list are the page's own: they scroll it.
   */
  primary?: boolean;
}

/** The keys the page's main list takes wherever the focus is. */
const PAGE_WIDE = new Set(["j", "k", "Enter"]);

/** Keys pressed here belong to whatever is there: another list, a dialog or a menu. */
const OWNED = "[data-list-keys], [role='dialog'], [role='menu']";

function onPage(target: EventTarget | null): boolean {
  return target === null || target === document.body || target === document.documentElement;
}

/**
 * j/k and the arrow keys move a list's cursor, Home/End jump to its ends, Enter opens the row
 * under the cursor. Spread `listProps` on the list's focusable element.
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

  const id = useId();
  const primary = options.primary ?? false;
  useEffect(() => {
    if (!primary) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !PAGE_WIDE.has(event.key)) return;
      const target = event.target;
      if (target instanceof Element && target.closest(OWNED)) return;
      // Enter on a focused link or button is that control's own.
      if (event.key === "Enter" && !onPage(target)) return;
      handleRef.current(event);
      // The list takes the focus once it is moved through, so that Enter then opens its row
      // rather than the link or button that had the focus.
      if (event.defaultPrevented && event.key !== "Enter") {
        document.querySelector<HTMLElement>(`[data-list-keys="${CSS.escape(id)}"]`)?.focus({ preventScroll: true });
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [primary, id]);

  const onKeyDown = (event: ReactKeyboardEvent) => {
    // Enter on a control inside the list (a row's button) is that control's own.
    if (event.key === "Enter" && event.target !== event.currentTarget) return;
    handle(event);
  };
  return { listProps: { "data-list-keys": id, onKeyDown } };
}
