import type { ReactNode } from "react";
import type { DatasetCase } from "../../api/dataset";
import { DASH, formatTime } from "../common/format";
import { timeValue } from "../common/listView";
import { FilteredTable } from "../common/TableView";
import { useTableView, type ViewColumn } from "../common/useTableView";
import { shortId } from "./datasetDisplay";
import { TraceLink } from "./TraceLink";

export interface CaseColumn extends ViewColumn<DatasetCase> {
  cell(entry: DatasetCase): ReactNode;
}

/** A column that shows, sorts and filters by one text member, whole. */
const textColumn = (head: string, value: (entry: DatasetCase) => string | null, cell: CaseColumn["cell"]): CaseColumn => ({
  head,
  cell,
  sort: value,
  text: value,
});

/** The columns the golden and growing tables share; each tab picks its own and adds its actions. */
export const CASE_COLUMNS = {
  caseId: textColumn("Case ID", (entry) => entry.case_id, (entry) => <span className="mono">{entry.case_id}</span>),
  title: textColumn("标题", (entry) => entry.title, (entry) => entry.title),
  revision: textColumn(
    "Revision",
    (entry) => entry.demand_revision,
    (entry) => <span className="mono">{shortId(entry.demand_revision, 12)}</span>,
  ),
  sourceTrace: textColumn(
    "来源 Trace",
    (entry) => entry.source_trace_id,
    (entry) => <TraceLink traceId={entry.source_trace_id} />,
  ),
  reference: {
    head: "参考终稿",
    cell: (entry) => (entry.has_reference === true ? "✓" : DASH),
    sort: (entry) => (entry.has_reference === true ? 1 : 0),
  },
  promotedAt: (head: string): CaseColumn => ({
    head,
    cell: (entry) => formatTime(entry.promoted_at),
    sort: (entry) => timeValue(entry.promoted_at),
    text: (entry) => formatTime(entry.promoted_at),
  }),
  createdBy: textColumn("创建者", (entry) => entry.created_by, (entry) => entry.created_by),
} satisfies Record<string, CaseColumn | ((head: string) => CaseColumn)>;

export function CaseTable({ cases, columns }: { cases: DatasetCase[]; columns: CaseColumn[] }) {
  const view = useTableView(cases, columns);
  return (
    <FilteredTable columns={columns} view={view} shownCount={view.shown.length}>
      {view.shown.map((entry) => (
        <tr key={entry.case_id}>
          {columns.map((column) => (
            <td key={column.head}>{column.cell(entry)}</td>
          ))}
        </tr>
      ))}
    </FilteredTable>
  );
}
