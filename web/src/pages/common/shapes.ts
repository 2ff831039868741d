// Checks on the shape of the server's success answers. A page reads lists and records of a known
// shape; an answer of another shape (a list that is not an array, a record that is not an object,
// an entry that is neither) counts as empty, so the page shows its empty form instead of failing.

/** A JSON object: not null, not an array. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A record answer as it is; anything else is none. */
export function recordOrNull<T>(value: unknown): T | null {
  return isRecord(value) ? (value as T) : null;
}

/** The records of a list answer: anything but an array is an empty list, and entries that are not objects are left out. */
export function recordsOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value.filter(isRecord) as T[]) : [];
}

/** The texts of a list of texts; anything else in it is left out. */
export function stringsOf(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

/** One member of a record answer; undefined when the answer is not a record. */
export function memberOf(value: unknown, key: string): unknown {
  return isRecord(value) ? value[key] : undefined;
}

/** An identifier member (a trace id, say): a non-empty text; anything else is none. */
export function identifierOf(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/**
 * A member shown as text: a text as it is, a number or truth value written out, a record or list
 * as its JSON (an error with details keeps them); none (null, missing) is the empty text.
 */
export function textOf(value: unknown): string {
  if (value == null) return "";
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}
