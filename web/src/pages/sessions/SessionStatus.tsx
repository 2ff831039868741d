import { StatusBadge } from "../common/StatusBadge";
import { statusLabel } from "./sessionDisplay";

/** A status badge labelled from the page's table; an unknown status is shown plain, as it came. */
export function SessionStatus({ labels, status }: { labels: Readonly<Record<string, string>>; status: unknown }) {
  const value = String(status);
  return <StatusBadge status={value} label={statusLabel(labels, value)} />;
}
