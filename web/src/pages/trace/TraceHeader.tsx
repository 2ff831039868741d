import { useState } from "react";
import { useNavigate } from "react-router";
import { toast } from "../../toast/toast";
import { saveTextFile } from "../../api/files";
import type { Trace, TraceEvent } from "../../api/traces";
import { copyText } from "../common/clipboard";
import { CompareWith } from "../compare/CompareWith";
import { useContextMenu } from "../common/ContextMenu";
import { traceFileName, traceJson } from "./traceExport";

/** The host's own text says why a save failed (no room, no permission); it is shown as it is. */
function saveFailure(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === "string" && failure ? failure : "保存失败";
}

function useSaveTrace(traceId: string, trace: Trace, live: readonly TraceEvent[]) {
  const [saving, setSaving] = useState(false);
  const save = async () => {
    if (saving) return;
    setSaving(true);
    try {
      const result = await saveTextFile(traceJson(traceId, trace, live), traceFileName(traceId));
      // A cancelled dialog is the operator's choice, not a failure.
      if (result.saved) toast.success(`已保存：${result.file_name ?? traceFileName(traceId)}`);
    } catch (failure) {
      toast.error(saveFailure(failure));
    } finally {
      setSaving(false);
    }
  };
  return { saving, save };
}

export function TraceHeader({
  traceId,
  live,
  trace,
  liveEvents,
}: {
  traceId: string;
  live: boolean;
  trace: Trace;
  liveEvents: readonly TraceEvent[];
}) {
  const navigate = useNavigate();
  const { saving, save } = useSaveTrace(traceId, trace, liveEvents);
  const { open: openMenu, menu } = useContextMenu();
  const copyId = () => void copyText(traceId, "Trace ID");
  return (
    <div className="trace-header">
      <button type="button" className="back-button" onClick={() => navigate("/")}>
        ← 返回
      </button>
      <h1
        className="trace-title"
        title={traceId}
        onContextMenu={(event) =>
          openMenu(event, [
            { label: "复制 Trace ID", run: copyId },
            { label: "保存为 JSON 文件…", run: () => void save() },
          ])
        }
      >
        Trace {traceId.slice(0, 12)}…
      </h1>
      {live && (
        <span className="streaming-badge">
          <span className="pulse" /> 实时
        </span>
      )}
      <div className="trace-tools">
        <button type="button" className="config-button small" onClick={copyId}>
          复制 ID
        </button>
        <button type="button" className="config-button small" disabled={saving} onClick={() => void save()}>
          {saving ? "保存中…" : "保存 JSON"}
        </button>
        <CompareWith traceId={traceId} />
      </div>
      {menu}
    </div>
  );
}
