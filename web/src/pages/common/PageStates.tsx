import type { ReactNode } from "react";

/** Stands alone in place of a page until its first load has finished. */
export function PageLoading({ text }: { text: string }) {
  return <div className="page-loading">{text}</div>;
}

/** The dashed box that stands for an empty list. */
export function EmptyBox({ children }: { children: ReactNode }) {
  return <div className="monitor-empty">{children}</div>;
}
