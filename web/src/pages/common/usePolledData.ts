import { useCallback, useEffect, useRef, useState } from "react";

/**
 * Loads data when the page opens and again every `intervalMs` until the page is left; without
 * `intervalMs` it loads only when opened and on `reload()`.
 * A new `load` (say, a `useCallback` over a changed filter) restarts both: an immediate load
 * and a fresh period. `load` must not fail: each read falls back on its own (`orFallback`).
 *
 * Loads do not wait for each other, so an answer is shown only if no later-issued load of the
 * same `load` has been shown yet; answers of a replaced `load` or of a left page are dropped.
 * `data` is undefined until the first answer arrives: that is the page's loading state.
 * `reload()` resolves once its answer is shown, or dropped for a later one already shown: a
 * caller can keep its controls off until the list shows what its action changed.
 */
export function usePolledData<T>(load: () => Promise<T>, intervalMs?: number) {
  const [data, setData] = useState<T>();
  const reloadRef = useRef<() => Promise<void>>(async () => {});

  useEffect(() => {
    let current = true;
    let issued = 0;
    let shown = 0;
    const run = () => {
      const id = ++issued;
      return load().then((value) => {
        if (!current || id < shown) return;
        shown = id;
        setData(() => value);
      });
    };
    reloadRef.current = run;
    void run();
    const timer = intervalMs === undefined ? undefined : setInterval(run, intervalMs);
    return () => {
      current = false;
      clearInterval(timer);
    };
  }, [load, intervalMs]);

  const reload = useCallback(() => reloadRef.current(), []);
  return { data, reload };
}
