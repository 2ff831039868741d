// Display forms shared by the console's pages.

export const DASH = "—";

/** Milliseconds below a second as they are, longer spans in seconds with one decimal. */
export function formatDuration(ms: number | null | undefined): string {
  if (ms == null) return DASH;
  if (ms < 1000) return `${ms}ms`;
  return `${(ms / 1000).toFixed(1)}s`;
}

/** Milliseconds always in seconds with one decimal (0 is "0.0s", not a dash). */
export function formatSeconds(ms: number | null | undefined): string {
  return ms == null ? DASH : `${(ms / 1000).toFixed(1)}s`;
}

export function formatCount(n: number): string {
  if (n < 1000) return String(n);
  if (n < 1_000_000) return `${(n / 1000).toFixed(1)}K`;
  return `${(n / 1_000_000).toFixed(1)}M`;
}

/** A fraction from 0 to 1 as a percentage with one decimal. */
export function formatPercent(fraction: number): string {
  return `${(fraction * 100).toFixed(1)}%`;
}

/** A server ISO 8601 time as "YYYY-MM-DD hh:mm:ss". */
export function formatTime(iso: string | null | undefined): string {
  return iso ? iso.replace("T", " ").slice(0, 19) : DASH;
}

/** The first `length` characters of an identifier; "?" when the server's answer left it out. */
export function shortId(id: unknown, length: number): string {
  return typeof id === "string" && id !== "" ? id.slice(0, length) : "?";
}
