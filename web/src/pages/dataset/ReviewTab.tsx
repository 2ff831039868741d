import { useRef, useState } from "react";
import { decidePromoteTask, type DatasetCase, type PromoteTask } from "../../api/dataset";
import { formatTime } from "../common/format";
import { EmptyBox, PageLoading } from "../common/PageStates";
import { runAction } from "../common/requests";
import { useSheet } from "../common/SideSheet";
import { StatusBadge } from "../common/StatusBadge";
import { usePolledData } from "../common/usePolledData";
import { AcceptSheet } from "./AcceptSheet";
import { loadCases, loadReviewTasks, REVIEW_PERIOD_MS } from "./datasetData";
import { shortId, taskStatusLabel, verdictLabel } from "./datasetDisplay";
import { ScoreBadge } from "./ScoreBadge";
import { TraceLink } from "./TraceLink";

async function rejectTask(task: PromoteTask): Promise<boolean> {
  if (!window.confirm(`确认拒绝 ${shortId(task.trace_id, 16)}？该 trace 不会入数据集。`)) return false;
  return runAction(() => decidePromoteTask(task.task_id, { decision: "reject" }), "已拒绝", "操作失败");
}

function TaskRow({ task, onAccept, onRejected }: { task: PromoteTask; onAccept: () => void; onRejected: () => void }) {
  // From the click on, a rejection holds the row's buttons; a rejected task keeps them held until
  // the reload drops the row, so a second click cannot decide it again.
  const [deciding, setDeciding] = useState(false);
  const reject = async () => {
    setDeciding(true);
    if (await rejectTask(task)) onRejected();
    else setDeciding(false);
  };
  return (
    <tr>
      <td>
        <TraceLink traceId={task.trace_id} />
      </td>
      <td>
        <ScoreBadge score={task.judge_scores?.content_overall} />
        {task.judge_scores?.is_badcase === true && (
          <span className="judge-badge badcase" title="badcase">
            ⚠
          </span>
        )}
      </td>
      <td>{verdictLabel(task.judge_verdict)}</td>
      <td>
        <StatusBadge status={task.status} label={taskStatusLabel(task.status)} />
      </td>
      <td>{formatTime(task.created_at)}</td>
      <td>
        <span className="test-actions">
          <button type="button" className="action-link" disabled={deciding} onClick={onAccept}>
            收
          </button>
          <button type="button" className="action-link danger" disabled={deciding} onClick={() => void reject()}>
            拒
          </button>
        </span>
      </td>
    </tr>
  );
}

/** The review queue, read again every five seconds while shown (also while the accept sheet is open). */
export function ReviewTab() {
  const { data, reload } = usePolledData(loadReviewTasks, REVIEW_PERIOD_MS);
  const sheet = useSheet<PromoteTask>();
  const [growing, setGrowing] = useState<DatasetCase[]>([]);
  const growingRead = useRef(0);
  // The task the sheet was opened on last: a decision's answer closes the sheet only if it is
  // still about that task.
  const sheetTask = useRef<string | null>(null);

  const openAccept = (task: PromoteTask) => {
    const read = ++growingRead.current;
    setGrowing([]);
    sheetTask.current = task.task_id;
    sheet.show(task);
    void loadCases("growing").then((cases) => read === growingRead.current && setGrowing(cases));
  };
  const accepted = (task: PromoteTask) => {
    if (sheetTask.current === task.task_id) sheet.close();
    reload();
  };

  if (!data) return <PageLoading text="加载待标注列表…" />;
  return (
    <>
      {data.length === 0 ? (
        <EmptyBox>暂无待标注任务（后台调度器 5 分钟扫描一次自动发现）</EmptyBox>
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              <th>Trace</th>
              <th>Judge 分数</th>
              <th>判定</th>
              <th>状态</th>
              <th>创建时间</th>
              <th>操作</th>
            </tr>
          </thead>
          <tbody>
            {data.map((task) => (
              <TaskRow key={task.task_id} task={task} onAccept={() => openAccept(task)} onRejected={reload} />
            ))}
          </tbody>
        </table>
      )}
      <AcceptSheet
        task={sheet.entry}
        open={sheet.open}
        onOpenChange={sheet.onOpenChange}
        growing={growing}
        onAccepted={accepted}
      />
    </>
  );
}
