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

export function resetNativeMock(): void {
  listeners.clear();
  callNative.mockReset();
  listenNative.mockClear();
}
