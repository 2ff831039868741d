import { useState } from "react";
import type { DatasetCase } from "../../api/dataset";
import { EmptyBox, PageLoading } from "../common/PageStates";
import { useSheet } from "../common/SideSheet";
import { usePolledData } from "../common/usePolledData";
import { CaseDetailSheet } from "./CaseDetailSheet";
import { CASE_COLUMNS, CaseTable, type CaseColumn } from "./CaseTable";
import { loadGrowing } from "./datasetData";
import { promoteWithConfirmation } from "./promotion";

export function GrowingTab() {
  const { data, reload } = usePolledData(loadGrowing);
  const sheet = useSheet<DatasetCase>();
  // The row whose promotion was started last; an earlier one ending does not clear it.
  const [promoting, setPromoting] = useState<string | null>(null);
  if (!data) return <PageLoading text="加载 growing 列表…" />;

  const promoteRow = async (caseId: string) => {
    const markRow = (busy: boolean) => setPromoting((row) => (busy ? caseId : row === caseId ? null : row));
    if (await promoteWithConfirmation(caseId, markRow)) reload();
  };
  const promotedFromSheet = () => {
    sheet.close();
    reload();
  };

  const columns: CaseColumn[] = [
    CASE_COLUMNS.caseId,
    CASE_COLUMNS.title,
    CASE_COLUMNS.sourceTrace,
    CASE_COLUMNS.reference,
    CASE_COLUMNS.promotedAt("入库时间"),
    CASE_COLUMNS.createdBy,
    {
      head: "操作",
      cell: (entry) => (
        <span className="test-actions">
          <button type="button" className="action-link" onClick={() => sheet.show(entry)}>
            详情
          </button>
          <button
            type="button"
            className="action-link"
            disabled={promoting === entry.case_id}
            onClick={() => promoteRow(entry.case_id)}
          >
            {promoting === entry.case_id ? "升级中…" : "↑ Golden"}
          </button>
        </span>
      ),
    },
  ];
  return (
    <>
      {data.length === 0 ? (
        <EmptyBox>暂无 growing 探索 case（待标注 accept 后入库）</EmptyBox>
      ) : (
        <CaseTable cases={data} columns={columns} />
      )}
      <CaseDetailSheet
        entry={sheet.entry}
        open={sheet.open}
        onOpenChange={sheet.onOpenChange}
        layer="growing"
        onPromoted={promotedFromSheet}
      />
    </>
  );
}
