import { useEffect, useState, type ReactNode } from "react";
import { getCase, type CaseDetail, type DatasetCase } from "../../api/dataset";
import { toastError } from "../common/notify";
import { formatTime } from "../common/format";
import { recordOrNull } from "../common/shapes";
import { SideSheet } from "../common/SideSheet";
import type { Layer } from "./datasetData";
import { promoteWithConfirmation } from "./promotion";

function MetaRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="meta-row">
      <span className="meta-key">{label}</span>
      <span className="meta-val">{children}</span>
    </div>
  );
}

function CaseSection({ title, text }: { title: string; text: string }) {
  return (
    <section className="case-section">
      <h3 className="case-section-title">{title}</h3>
      <pre className="case-md">{text}</pre>
    </section>
  );
}

function CaseMeta({ detail }: { detail: CaseDetail }) {
  return (
    <div className="case-meta">
      <MetaRow label="Case ID">{detail.case_id}</MetaRow>
      <MetaRow label="层级">{detail.layer}</MetaRow>
      {detail.demand_revision && (
        <MetaRow label="Revision">
          <span className="mono">{detail.demand_revision.slice(0, 12)}</span>
        </MetaRow>
      )}
      {detail.source_trace_id && (
        <MetaRow label="来源 Trace">
          <span className="mono">{detail.source_trace_id.slice(0, 16)}</span>
        </MetaRow>
      )}
      {detail.promoted_at && <MetaRow label="升级时间">{formatTime(detail.promoted_at)}</MetaRow>}
      <MetaRow label="创建者">{detail.created_by}</MetaRow>
      <MetaRow label="状态">{detail.status}</MetaRow>
    </div>
  );
}

function PromoteButton({ caseId, onPromoted }: { caseId: string; onPromoted: () => void }) {
  const [busy, setBusy] = useState(false);
  const promote = async () => (await promoteWithConfirmation(caseId, setBusy)) && onPromoted();
  return (
    <div className="case-actions">
      <button type="button" className="config-button primary" disabled={busy} onClick={promote}>
        {busy ? "升级中…" : "↑ 升级到 Golden"}
      </button>
    </div>
  );
}

/**
 * Mounted while the sheet is shown (and while it slides out), so every opening reads the case
 * afresh; an opening during the slide-out reads it again too.
 */
function CaseDetailBody({
  entry,
  layer,
  open,
  onPromoted,
}: {
  entry: DatasetCase;
  layer: Layer;
  open: boolean;
  onPromoted?: () => void;
}) {
  // undefined while loading, null when the read failed (the body stays empty)
  const [detail, setDetail] = useState<CaseDetail | null>();
  useEffect(() => {
    if (!open) return;
    let current = true;
    setDetail(undefined);
    getCase(entry.case_id, layer).then(
      (answer) => current && setDetail(recordOrNull<CaseDetail>(answer)),
      (failure) => {
        if (!current) return;
        toastError(failure, "读取 case 内容失败");
        setDetail(null);
      },
    );
    return () => {
      current = false;
    };
  }, [entry.case_id, layer, open]);

  if (detail === undefined) return <div className="sheet-loading">加载中…</div>;
  if (detail === null) return null;
  return (
    <>
      <CaseMeta detail={detail} />
      <CaseSection title="demand.md" text={detail.demand_md ?? ""} />
      {detail.reference_md && <CaseSection title="reference.md（编辑终稿）" text={detail.reference_md} />}
      {layer === "growing" && onPromoted && <PromoteButton caseId={entry.case_id} onPromoted={onPromoted} />}
    </>
  );
}

/**
 * The case's meta data, demand and reference. `onPromoted` enables promotion (growing cases
 * only) and runs once the case has been promoted.
 */
export function CaseDetailSheet({
  entry,
  open,
  onOpenChange,
  layer,
  onPromoted,
}: {
  entry: DatasetCase | null;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  layer: Layer;
  onPromoted?: () => void;
}) {
  return (
    <SideSheet open={open} onOpenChange={onOpenChange} title={entry?.title || entry?.case_id || "Case 详情"}>
      {entry && <CaseDetailBody entry={entry} layer={layer} open={open} onPromoted={onPromoted} />}
    </SideSheet>
  );
}
