import { clsx } from "clsx";
import type { ReactNode } from "react";
import type { GoldenRevision } from "../../api/dataset";
import { shortId } from "./datasetDisplay";

function RevItem({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="rev-item">
      <span className="rev-label">{label}</span>
      {children}
    </div>
  );
}

function RevBadge({ good, yes, no, bad }: { good: boolean; yes: string; no: string; bad: "warn" | "danger" }) {
  return <span className={clsx("rev-badge", good ? "ok" : bad)}>{good ? yes : no}</span>;
}

export function RevisionBar({ revision }: { revision: GoldenRevision }) {
  return (
    <div className="golden-revision-bar">
      <RevItem label="Revision">
        <span className="rev-value mono">{shortId(revision.revision, 12)}</span>
      </RevItem>
      <RevItem label="锁定">
        <RevBadge good={revision.locked === true} yes="已锁定" no="未锁定" bad="warn" />
      </RevItem>
      <RevItem label="完整性">
        <RevBadge good={revision.intact === true} yes="完好" no="已篡改" bad="danger" />
      </RevItem>
      <RevItem label="Case 数">
        <span className="rev-value">{revision.case_count}</span>
      </RevItem>
    </div>
  );
}
