// Stand-in for src/api/native.ts: records commands and lets a test emit host events.
import { vi } from "vitest";
import type { NativeEvent } from "../api/native";

type Handler = (event: NativeEvent<unknown>) => void;

const listeners = new Map<string, Set<Handler>>();

export const callNative = vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>();

export const listenNative = vi.fn(async (event: string, handler: Handler) => {
  const set = listeners.get(event) ?? new Set<Handler>();
  listeners.set(event, set);
  set.add(handler);
  return () => {
    set.delete(handler);
  };
});

export function emit(event: string, payload: unknown): void {
  for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
}

export function listenerCount(event: string): number {
  return listeners.get(event)?.size ?? 0;
}

/** Arguments of every call of one command, in order. */
export function callsOf(command: string): Array<Record<string, unknown>> {
  return callNative.mock.calls.filter(([name]) => name === command).map(([, args]) => args ?? {});
}

/** Answers `http_request` with one fixed response. */
export function answerHttp(status: number, body = "", headers: Record<string, string> = {}): void {
  callNative.mockImplementation(async (command) => {
    if (command === "http_request") return { status, headers, body };
    throw `unexpected command ${command}`;
  });
}

type Reply = unknown | (() => unknown);

/**
 * Answers commands from a table: "METHOD /path" for `http_request` (a `[status, body]` pair),
 * a command name for any other command (its result). A function reply runs on each call, so it
 * can throw (a failed command) or return a pending promise. Anything unlisted fails like the host.
 */
export function serve(table: Record<string, Reply>): void {
  callNative.mockImplementation(async (command, args = {}) => {
    let key = command;
    if (command === "http_request") {
      const request = args.request as { method: string; path: string };
      key = `${request.method} ${request.path}`;
    }
    if (!(key in table)) throw `no answer for ${key}`;
    const entry = table[key];
    const reply = typeof entry === "function" ? await entry() : entry;
    if (command !== "http_request") return reply;
    const [status, body] = reply as [number, string];
    return { status, headers: {}, body };
  });
}

export function resetNativeMock(): void {
  listeners.clear();
  callNative.mockReset();
  listenNative.mockClear();
}
