import type { ReactNode } from "react";

export function PageHeader({ title, desc }: { title: ReactNode; desc?: ReactNode }) {
  return (
    <div className="page-header">
      <h1>{title}</h1>
      {desc && <p className="page-desc">{desc}</p>}
    </div>
  );
}
