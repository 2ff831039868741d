import { clsx } from "clsx";

/** The status value doubles as the class that colours the badge; unknown values stay plain. */
export function StatusBadge({ status, label = status }: { status: string; label?: string }) {
  return <span className={clsx("session-status", status)}>{label}</span>;
}
