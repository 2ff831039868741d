import { useRef, useState } from "react";
import { decidePromoteTask, type DatasetCase, type PromoteTask } from "../../api/dataset";
import { formatTime } from "../common/format";
import { timeValue } from "../common/listView";
import { EmptyBox, PageLoading } from "../common/PageStates";
import { runAction } from "../common/requests";
import { useSheet } from "../common/SideSheet";
import { StatusBadge } from "../common/StatusBadge";
import { FilteredTable } from "../common/TableView";
import { usePolledData } from "../common/usePolledData";
import { useTableView, type ViewColumn } from "../common/useTableView";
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

const TASK_COLUMNS: ReadonlyArray<ViewColumn<PromoteTask>> = [
  { head: "Trace", sort: (task) => task.trace_id, text: (task) => task.trace_id },
  { head: "Judge 分数", sort: (task) => task.judge_scores?.content_overall },
  { head: "判定", sort: (task) => task.judge_verdict && verdictLabel(task.judge_verdict), text: (task) => verdictLabel(task.judge_verdict) },
  { head: "状态", sort: (task) => taskStatusLabel(task.status), text: (task) => taskStatusLabel(task.status) },
  { head: "创建时间", sort: (task) => timeValue(task.created_at), text: (task) => formatTime(task.created_at) },
  { head: "操作" },
];

function TaskTable({ tasks, onAccept, onRejected }: { tasks: PromoteTask[]; onAccept(task: PromoteTask): void; onRejected(): void }) {
  const view = useTableView(tasks, TASK_COLUMNS);
  return (
    <FilteredTable columns={TASK_COLUMNS} view={view} shownCount={view.shown.length}>
      {view.shown.map((task) => (
        <TaskRow key={task.task_id} task={task} onAccept={() => onAccept(task)} onRejected={onRejected} />
      ))}
    </FilteredTable>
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
        <TaskTable tasks={data} onAccept={openAccept} onRejected={reload} />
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
