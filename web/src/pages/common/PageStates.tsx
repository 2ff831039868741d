import type { ReactNode } from "react";

/** Stands alone in place of a page until its first load has finished. */
export function PageLoading({ text }: { text: string }) {
  return <div className="page-loading">{text}</div>;
}

/** The dashed box that stands for an empty list. */
export function EmptyBox({ children }: { children: ReactNode }) {
  return <div className="monitor-empty">{children}</div>;
}

/** Stands in place of a list's entries when none passes the filter the operator set. */
export function NoMatch({ children }: { children: ReactNode }) {
  return <div className="no-match">{children}</div>;
}
