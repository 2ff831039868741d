/** Release notes come either as a JSON array of lines or as plain text, one entry per line. */
export function parseChangelog(body: string | null | undefined): string[] {
  if (!body) return [];
  try {
    const value: unknown = JSON.parse(body);
    if (Array.isArray(value) && value.every((line) => typeof line === "string")) return value;
  } catch {
    // Plain text.
  }
  return body
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}
