import type { KeyboardEvent as ReactKeyboardEvent } from "react";

export type ListKey = "next" | "previous" | "first" | "last" | "open";

const KEYS: Record<string, ListKey> = {
  j: "next",
  ArrowDown: "next",
  k: "previous",
  ArrowUp: "previous",
  Home: "first",
  End: "last",
  Enter: "open",
};

/** Whether keys pressed in `target` are typed text (or drive a native control), not commands. */
export function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName);
}

type AnyKeyboardEvent = KeyboardEvent | ReactKeyboardEvent;

/**
 * The list move a key press asks for, or null. Chords belong to the shell (Ctrl+K, Alt+←) and
 * keys typed into a field to the field, so neither moves a list.
 */
export function listKeyOf(event: AnyKeyboardEvent): ListKey | null {
  if (event.ctrlKey || event.altKey || event.metaKey || isTyping(event.target)) return null;
  return Object.hasOwn(KEYS, event.key) ? KEYS[event.key] : null;
}

/** Where the cursor goes for a move in a list of `count` rows; -1 stands for no row yet. */
export function moveCursor(cursor: number, count: number, key: Exclude<ListKey, "open">): number {
  if (count === 0) return -1;
  switch (key) {
    case "first":
      return 0;
    case "last":
      return count - 1;
    case "next":
      return cursor < 0 ? 0 : Math.min(cursor + 1, count - 1);
    case "previous":
      return cursor < 0 ? 0 : Math.max(cursor - 1, 0);
  }
}
