import { useCallback, useEffect, useRef } from "react";
import { useNavigate } from "react-router";
import { showNotification } from "../../api/notices";

/** Long work that ended, as a system notification tells it, and the entry a click opens. */
export interface Ending {
  /** Names the work; an ending is told once per key. */
  key: string;
  title: string;
  body: string;
  /** Where a click on the notification takes the console, and the history state it opens with. */
  path: string;
  state?: unknown;
}

const told = new Set<string>();

/**
 * The operator is looking at the console when its document has the keyboard: WebKitGTK takes that
 * from the window being the active one, which a window behind others, or minimised, is not.
 * (`visibilityState` stays "visible" for a window merely covered by another.)
 */
export function windowInFront(): boolean {
  return document.hasFocus();
}

/**
 * Tells `ending` through the system's notification when the window is not in front, and opens
 * its entry when the operator clicks the notification. Each ending is told once: a second report
 * of it (the same work followed again before the list showed it ended) is passed over, and so is
 * one that arrives while the operator is looking, since the console shows it itself.
 */
export async function tellEnding(ending: Ending, open: (path: string, state: unknown) => void): Promise<void> {
  if (told.has(ending.key)) return;
  told.add(ending.key);
  if (windowInFront()) return;
  try {
    const { clicked } = await showNotification(ending.title, ending.body);
    if (clicked) open(ending.path, ending.state);
  } catch {
    // No notification service (or no desktop host): the console shows the ending when looked at.
  }
}

/**
 * `tellEnding` with a click opening the entry in this console. The function keeps its identity
 * (the router's `navigate` changes with the path), and a click that comes after the page was
 * left still opens the entry.
 */
export function useTellEnding(): (ending: Ending) => void {
  const navigate = useNavigate();
  const latest = useRef(navigate);
  useEffect(() => {
    latest.current = navigate;
  });
  return useCallback(
    (ending: Ending) => void tellEnding(ending, (path, state) => void latest.current(path, { state })),
    [],
  );
}
