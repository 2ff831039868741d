import { useState } from "react";
import { toast } from "../../toast/toast";
import { decidePromoteTask, type DatasetCase, type PromoteTask } from "../../api/dataset";
import { clsx } from "clsx";
import { runAction } from "../common/requests";
import { SideSheet } from "../common/SideSheet";
import { acceptDecision, useAcceptForm, type AcceptMode } from "./acceptForm";
import { answeredId, shortId } from "./datasetDisplay";
import { ScoreBadge } from "./ScoreBadge";

function ModeOption({
  mode,
  chosen,
  disabled = false,
  label,
  onChoose,
}: {
  mode: AcceptMode;
  chosen: AcceptMode;
  disabled?: boolean;
  label: string;
  onChoose: (mode: AcceptMode) => void;
}) {
  return (
    <label className={clsx("accept-mode-opt", mode === chosen && "active", disabled && "disabled")}>
      <input
        type="radio"
        name="accept-mode"
        value={mode}
        checked={mode === chosen}
        disabled={disabled}
        onChange={() => onChoose(mode)}
      />
      {label}
    </label>
  );
}

/** Takes a queued task into the growing layer: into an existing case or as a new one. */
export function AcceptSheet({
  task,
  open,
  onOpenChange,
  growing,
  onAccepted,
}: {
  task: PromoteTask | null;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The growing cases the task can go into; empty until they have been read. */
  growing: DatasetCase[];
  /** Runs after a successful decision on `accepted`; the sheet is closed by its owner. */
  onAccepted: (accepted: PromoteTask) => void;
}) {
  const { form, change } = useAcceptForm(open, growing);
  // By task: the sheet may be closed and opened on another task while a decision is out, and
  // that one is not being sent.
  const [sending, setSending] = useState<ReadonlySet<string>>(new Set());
  const markSending = (taskId: string, on: boolean) =>
    setSending((current) => {
      const next = new Set(current);
      if (on) next.add(taskId);
      else next.delete(taskId);
      return next;
    });
  const taskSending = task !== null && sending.has(task.task_id);

  const submit = async () => {
    if (!task) return;
    const decision = acceptDecision(form);
    if (typeof decision === "string") {
      toast.error(decision);
      return;
    }
    markSending(task.task_id, true);
    const accepted = await runAction(
      () => decidePromoteTask(task.task_id, decision),
      (answer) => `已收入 growing（case ${answeredId(answer?.case_id, 12)}）`,
      "操作失败",
    );
    markSending(task.task_id, false);
    if (accepted) onAccepted(task);
  };

  return (
    <SideSheet open={open} onOpenChange={onOpenChange} title="收入 Growing">
      {task && (
        <>
          <div className="accept-task-info">
            <span>
              来源 Trace：<span className="mono">{shortId(task.trace_id, 16)}</span>
            </span>
            <span>
              Judge：<ScoreBadge score={task.judge_scores?.content_overall} />
            </span>
          </div>
          <div className="accept-mode">
            <ModeOption
              mode="existing"
              chosen={form.mode}
              disabled={growing.length === 0}
              label="归入已有 case"
              onChoose={(mode) => change({ mode })}
            />
            <ModeOption mode="new" chosen={form.mode} label="新建 case" onChoose={(mode) => change({ mode })} />
          </div>
          <div className="accept-form-section">
            {form.mode === "existing" ? (
              <label className="test-field">
                <span>目标 Case</span>
                <select className="evolve-select" value={form.target} onChange={(e) => change({ target: e.target.value })}>
                  {growing.length === 0 ? (
                    <option value="">（暂无 growing case）</option>
                  ) : (
                    growing.map((entry) => (
                      <option key={entry.case_id} value={entry.case_id}>
                        {entry.case_id} — {entry.title}
                      </option>
                    ))
                  )}
                </select>
              </label>
            ) : (
              <>
                <label className="test-field">
                  <span>新 Case 标题</span>
                  <input
                    className="config-input"
                    placeholder="如：都市言情-001"
                    value={form.title}
                    onChange={(e) => change({ title: e.target.value })}
                  />
                </label>
                <label className="test-field">
                  <span>Demand（创作需求，规范化文本）</span>
                  <textarea
                    className="config-textarea"
                    rows={8}
                    placeholder="标注者规范化后的创作需求…"
                    value={form.demand}
                    onChange={(e) => change({ demand: e.target.value })}
                  />
                </label>
              </>
            )}
            <label className="test-field">
              <span>编辑终稿 reference_output（可选）</span>
              <textarea
                className="config-textarea"
                rows={6}
                placeholder="留空则后端自动从 trace 的 user_edit 事件提取"
                value={form.reference}
                onChange={(e) => change({ reference: e.target.value })}
              />
            </label>
          </div>
          <button type="button" className="config-button primary" disabled={taskSending} onClick={submit}>
            {taskSending ? "提交中…" : "确认收入"}
          </button>
        </>
      )}
    </SideSheet>
  );
}
