import { useCallback, useEffect, useRef } from "react";

/**
 * Collects items that arrive in bursts (live stream events) and hands them to `apply` at most
 * once per animation frame, so a fast stream costs one render per frame instead of one per item.
 * `flush` applies what is pending at once; a page left with items pending drops them.
 * `apply` should keep its identity (a functional state update wrapped in `useCallback`).
 */
export function useFrameBatch<T>(apply: (batch: T[]) => void) {
  const pending = useRef<T[]>([]);
  const frame = useRef<number | null>(null);

  const flush = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
    if (pending.current.length === 0) return;
    const batch = pending.current;
    pending.current = [];
    apply(batch);
  }, [apply]);

  const push = useCallback(
    (item: T) => {
      pending.current.push(item);
      frame.current ??= requestAnimationFrame(flush);
    },
    [flush],
  );

  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      pending.current = [];
    },
    [],
  );

  return { push, flush };
}
