// Serves a console page: the session and update checks the shell makes, plus the page's own
// API answers keyed "METHOD /api/..." (the prefix is added here).
import { API_PREFIX } from "../api/client";
import { callNative, serve } from "./nativeMock";
import { USER } from "./renderConsole";

type Reply = unknown | (() => unknown);

const NO_UPDATE = { available: false, status: "up_to_date", current_version: "0.2.4" };

/** A success answer carrying `value` as JSON. */
export const ok = (value: unknown): [number, string] => [200, JSON.stringify(value)];

export function servePage(api: Record<string, Reply>, commands: Record<string, Reply> = {}): void {
  const table: Record<string, Reply> = { "GET /api/auth/me": [200, USER], check_update: NO_UPDATE, ...commands };
  for (const [key, reply] of Object.entries(api)) {
    const [method, path] = key.split(" ");
    table[`${method} ${API_PREFIX}${path}`] = reply;
  }
  serve(table);
}

/** Paths (without the prefix) of the API requests sent so far, with their methods. */
export function apiCalls(): string[] {
  return callNative.mock.calls
    .filter(([command]) => command === "http_request")
    .map(([, args]) => (args as { request: { method: string; path: string } }).request)
    .filter((request) => request.path.startsWith(API_PREFIX))
    .map((request) => `${request.method} ${request.path.slice(API_PREFIX.length)}`);
}
