import type { ReactNode } from "react";
import type { DatasetCase } from "../../api/dataset";
import { DASH, formatTime } from "../common/format";
import { shortId } from "./datasetDisplay";
import { TraceLink } from "./TraceLink";

export interface CaseColumn {
  head: string;
  cell(entry: DatasetCase): ReactNode;
}

/** The columns the golden and growing tables share; each tab picks its own and adds its actions. */
export const CASE_COLUMNS = {
  caseId: { head: "Case ID", cell: (entry) => <span className="mono">{entry.case_id}</span> },
  title: { head: "标题", cell: (entry) => entry.title },
  revision: { head: "Revision", cell: (entry) => <span className="mono">{shortId(entry.demand_revision, 12)}</span> },
  sourceTrace: {
    head: "来源 Trace",
    cell: (entry) => <TraceLink traceId={entry.source_trace_id} />,
  },
  reference: { head: "参考终稿", cell: (entry) => (entry.has_reference === true ? "✓" : DASH) },
  promotedAt: (head: string): CaseColumn => ({ head, cell: (entry) => formatTime(entry.promoted_at) }),
  createdBy: { head: "创建者", cell: (entry) => entry.created_by },
} satisfies Record<string, CaseColumn | ((head: string) => CaseColumn)>;

export function CaseTable({ cases, columns }: { cases: DatasetCase[]; columns: CaseColumn[] }) {
  return (
    <table className="data-table">
      <thead>
        <tr>
          {columns.map((column) => (
            <th key={column.head}>{column.head}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {cases.map((entry) => (
          <tr key={entry.case_id}>
            {columns.map((column) => (
              <td key={column.head}>{column.cell(entry)}</td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
