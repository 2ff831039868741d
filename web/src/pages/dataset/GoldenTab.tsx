import type { DatasetCase } from "../../api/dataset";
import { EmptyBox, PageLoading } from "../common/PageStates";
import { useSheet } from "../common/SideSheet";
import { usePolledData } from "../common/usePolledData";
import { CaseDetailSheet } from "./CaseDetailSheet";
import { CASE_COLUMNS, CaseTable, type CaseColumn } from "./CaseTable";
import { loadGolden } from "./datasetData";
import { RevisionBar } from "./RevisionBar";

export function GoldenTab() {
  const { data } = usePolledData(loadGolden);
  const sheet = useSheet<DatasetCase>();
  if (!data) return <PageLoading text="加载 golden 列表…" />;

  const columns: CaseColumn[] = [
    CASE_COLUMNS.caseId,
    CASE_COLUMNS.title,
    CASE_COLUMNS.revision,
    CASE_COLUMNS.sourceTrace,
    CASE_COLUMNS.reference,
    CASE_COLUMNS.promotedAt("升级时间"),
    {
      head: "操作",
      cell: (entry) => (
        <button type="button" className="action-link" onClick={() => sheet.show(entry)}>
          详情
        </button>
      ),
    },
  ];
  return (
    <>
      {data.revision && <RevisionBar revision={data.revision} />}
      {data.cases.length === 0 ? <EmptyBox>暂无 golden 基准 case</EmptyBox> : <CaseTable cases={data.cases} columns={columns} />}
      <CaseDetailSheet entry={sheet.entry} open={sheet.open} onOpenChange={sheet.onOpenChange} layer="golden" />
    </>
  );
}
