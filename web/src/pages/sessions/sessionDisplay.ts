// Display forms of the evaluation and evolution pages.
import { DASH } from "../common/format";
import { identifierOf } from "../common/shapes";

/** A score with two decimals; anything that is not a number (null, missing, text) is a dash. */
export function formatScore(value: unknown): string {
  return typeof value === "number" && Number.isFinite(value) ? value.toFixed(2) : DASH;
}

const LIST_TIME = new Intl.DateTimeFormat("zh-CN", {
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
  hourCycle: "h23",
});

/** A creation time in the local zone as "03/15 14:05"; a text that is no time is shown as it came. */
export function formatListTime(iso: unknown): string {
  if (typeof iso !== "string") return "";
  try {
    return LIST_TIME.format(new Date(iso));
  } catch {
    return iso;
  }
}

/** The operator's word for a status, from the page's table; a status the page does not know shows as it is. */
export function statusLabel(labels: Readonly<Record<string, string>>, status: string): string {
  return Object.hasOwn(labels, status) ? labels[status] : status;
}

/** Colour of a live-log line's type. */
export function logTypeColour(type: string): string {
  switch (type) {
    case "step":
      return "#8ab4f8";
    case "error":
      return "var(--coral)";
    case "end":
      return "#6ecfb8";
    default:
      return "var(--teal)";
  }
}

/** The first 12 characters of a trace id followed by "…", as the lists show it; a dash without one. */
export function shortTrace(traceId: unknown): string {
  const id = identifierOf(traceId);
  return id ? `${id.slice(0, 12)}…` : DASH;
}
