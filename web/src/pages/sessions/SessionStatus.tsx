import { DASH } from "../common/format";
import { StatusBadge } from "../common/StatusBadge";
import { textOf } from "../common/shapes";
import { statusLabel } from "./sessionDisplay";

/**
 * A status badge labelled from the page's table; an unknown status is shown plain, as it came,
 * and an entry without one shows a dash.
 */
export function SessionStatus({ labels, status }: { labels: Readonly<Record<string, string>>; status: unknown }) {
  const value = textOf(status);
  return <StatusBadge status={value} label={value === "" ? DASH : statusLabel(labels, value)} />;
}
