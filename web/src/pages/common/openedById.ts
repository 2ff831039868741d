/** What "open by id" hands a page in the history entry's state: the id of the entry to show. */
export interface OpenById {
  open: string;
}

/** The id a page was opened for, or null when it was opened another way. */
export function openedId(state: unknown): string | null {
  if (typeof state !== "object" || state === null) return null;
  const open = (state as Partial<OpenById>).open;
  return typeof open === "string" && open !== "" ? open : null;
}
