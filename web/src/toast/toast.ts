import { useEffect, useState } from "react";

export type ToastKind = "success" | "error";

export interface Toast {
  id: number;
  kind: ToastKind;
  text: string;
}

// One store for the whole console: a page raises a toast without holding the area that shows it,
// and a toast outlives the page that raised it (a save reported after navigating away).
let shown: readonly Toast[] = [];
let lastId = 0;
const listeners = new Set<() => void>();

function publish(next: readonly Toast[]) {
  shown = next;
  for (const listener of listeners) listener();
}

function add(kind: ToastKind, text: string): number {
  const id = ++lastId;
  publish([...shown, { id, kind, text }]);
  return id;
}

export const toast = {
  success: (text: string) => add("success", text),
  error: (text: string) => add("error", text),
  /** Takes one toast away, or every toast when no id is given. */
  dismiss(id?: number) {
    publish(id === undefined ? [] : shown.filter((t) => t.id !== id));
  },
};

/**
 * The toasts raised and not yet dismissed, oldest first. Held as ordinary state rather than an
 * external store: a store's change is drawn at once, ahead of the state the page sets beside the
 * toast (a form cleared after "started"), and the operator would see the toast a frame before the
 * page agrees with it.
 */
export function useToasts(): readonly Toast[] {
  const [toasts, setToasts] = useState(shown);
  useEffect(() => {
    const update = () => setToasts(shown);
    listeners.add(update);
    update();
    return () => void listeners.delete(update);
  }, []);
  return toasts;
}
