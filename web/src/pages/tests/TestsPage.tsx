import { useState } from "react";
import { PageHeader } from "../PageHeader";
import { EmptyBox, PageLoading } from "../common/PageStates";
import { TestStartForm } from "./TestStartForm";
import { TestTable } from "./TestTable";
import { ALL_STATUSES, FILTER_STATUSES, testStatusLabel } from "./testStatus";
import { useTestBench } from "./useTestBench";
import "../common/fields.css";
import "./tests.css";

export function TestsPage() {
  const [status, setStatus] = useState<string>(ALL_STATUSES);
  const { data, reload } = useTestBench(status);
  if (!data) {
    return (
      <div className="tests-page">
        <PageLoading text="加载测试列表…" />
      </div>
    );
  }
  return (
    <div className="tests-page">
      <PageHeader title="单次测试" desc="试验台：选数据集 + Agent 版本 → 跑一次 → 看结果（每 5 秒刷新）" />
      <TestStartForm snapshotVersions={data.snapshotVersions} onStarted={reload} />
      <label className="test-filter">
        <span>状态：</span>
        <select className="evolve-select" value={status} onChange={(e) => setStatus(e.target.value)}>
          {FILTER_STATUSES.map((value) => (
            <option key={value} value={value}>
              {value === ALL_STATUSES ? value : testStatusLabel(value)}
            </option>
          ))}
        </select>
      </label>
      {data.tests.length === 0 ? <EmptyBox>暂无测试记录</EmptyBox> : <TestTable tests={data.tests} onChanged={reload} />}
    </div>
  );
}
