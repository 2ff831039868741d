import { jsonBody, rawRequest, requestJson } from "./client";

export interface CurrentUser {
  username: string;
  user_id: string;
}

export function login(username: string, password: string): Promise<unknown> {
  return requestJson("/api/auth/login", jsonBody("POST", { username, password }));
}

export function logout(): Promise<unknown> {
  return requestJson("/api/auth/logout", { method: "POST" });
}

/** Never fails: anything but a success carrying a JSON object means nobody is logged in. */
export async function getCurrentUser(): Promise<CurrentUser | null> {
  try {
    const response = await rawRequest("/api/auth/me");
    if (!response.ok) return null;
    const user = await response.json<unknown>();
    return typeof user === "object" && user !== null ? (user as CurrentUser) : null;
  } catch {
    return null;
  }
}
