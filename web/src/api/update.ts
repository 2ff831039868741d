import { callNative, listenNative } from "./native";

/** What `check_update` answers and `update_available` carries. */
export interface UpdateCheckResult {
  available: boolean;
  status: "update_available" | "up_to_date" | "check_failed" | string;
  current_version: string;
  version?: string;
  date?: string;
  body?: string;
}

export function checkUpdate(): Promise<UpdateCheckResult> {
  return callNative<UpdateCheckResult>("check_update");
}

/** On success the host replaces and restarts the program, so nothing comes back to act on. */
export function installUpdate(): Promise<unknown> {
  return callNative("install_update");
}

export function onUpdateAvailable(handler: (info: UpdateCheckResult) => void): Promise<() => void> {
  return listenNative<UpdateCheckResult>("update_available", ({ payload }) => handler(payload));
}
