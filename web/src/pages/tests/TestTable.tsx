import { clsx } from "clsx";
import { useLocation, useNavigate } from "react-router";
import type { TestRun } from "../../api/testBench";
import { formatTime } from "../common/format";
import { openedId } from "../common/openedById";
import { StatusBadge } from "../common/StatusBadge";
import { useListCursor } from "../common/useListCursor";
import { TEST_ACTIONS, testActions, testStatusLabel } from "./testStatus";

interface TestRowProps {
  test: TestRun;
  onChanged: () => void;
  cursor: boolean;
  cursorRef: (row: HTMLElement | null) => void;
  onPick: () => void;
}

function TestRow({ test, onChanged, cursor, cursorRef, onPick }: TestRowProps) {
  const navigate = useNavigate();
  return (
    <tr className={clsx(cursor && "kbd-cursor")} ref={cursor ? cursorRef : undefined} onClick={onPick}>
      <td>{test.case_id}</td>
      <td>{test.version_type === "snapshot" ? `v${test.version_id}` : "working"}</td>
      <td>
        <StatusBadge status={test.status} label={testStatusLabel(test.status)} />
      </td>
      <td>{formatTime(test.created_at)}</td>
      <td>
        <span className="test-actions">
          {test.trace_id && (
            <button type="button" className="action-link" onClick={() => navigate(`/traces/${test.trace_id}`)}>
              查看
            </button>
          )}
          {testActions(test.status).map((name) => {
            const action = TEST_ACTIONS[name];
            const perform = async () => (await action.perform(test)) && onChanged();
            return (
              <button key={name} type="button" className={action.className} onClick={perform}>
                {action.label}
              </button>
            );
          })}
          {test.error && (
            <span className="test-error" title={test.error}>
              ⚠
            </span>
          )}
        </span>
      </td>
    </tr>
  );
}

const testId = (test: TestRun) => test.test_id;

/** j/k move through the rows, Enter opens the trace of the test under the cursor. */
export function TestTable({ tests, onChanged }: { tests: TestRun[]; onChanged: () => void }) {
  const navigate = useNavigate();
  const opened = openedId(useLocation().state);
  const cursor = useListCursor(tests, testId, (test) => test.trace_id && navigate(`/traces/${test.trace_id}`), opened);
  return (
    <table className="data-table" tabIndex={-1} {...cursor.listProps}>
      <thead>
        <tr>
          <th>Case</th>
          <th>版本</th>
          <th>状态</th>
          <th>创建时间</th>
          <th>操作</th>
        </tr>
      </thead>
      <tbody>
        {tests.map((test) => (
          <TestRow
            key={test.test_id}
            test={test}
            onChanged={onChanged}
            cursor={cursor.isCursor(test)}
            cursorRef={cursor.cursorRef}
            onPick={() => cursor.setCursorId(test.test_id)}
          />
        ))}
      </tbody>
    </table>
  );
}
