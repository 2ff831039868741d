import { useNavigate } from "react-router";
import type { TestRun } from "../../api/testBench";
import { formatTime } from "../common/format";
import { StatusBadge } from "../common/StatusBadge";
import { TEST_ACTIONS, testActions, testStatusLabel } from "./testStatus";

function TestRow({ test, onChanged }: { test: TestRun; onChanged: () => void }) {
  const navigate = useNavigate();
  return (
    <tr>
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

export function TestTable({ tests, onChanged }: { tests: TestRun[]; onChanged: () => void }) {
  return (
    <table className="data-table">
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
          <TestRow key={test.test_id} test={test} onChanged={onChanged} />
        ))}
      </tbody>
    </table>
  );
}
