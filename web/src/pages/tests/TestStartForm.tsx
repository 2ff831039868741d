import { useState, type FormEvent, type ReactNode } from "react";
import { toast } from "../../toast/toast";
import { createTest, type TestSpec } from "../../api/testBench";
import { shortId } from "../common/format";
import { runAction } from "../common/requests";

type VersionType = TestSpec["version_type"];

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="test-field">
      <span>{label}</span>
      {children}
    </label>
  );
}

export function TestStartForm({ snapshotVersions, onStarted }: { snapshotVersions: number[]; onStarted: () => void }) {
  const [caseId, setCaseId] = useState("");
  const [versionType, setVersionType] = useState<VersionType>("working");
  const [snapshot, setSnapshot] = useState("");
  const [creating, setCreating] = useState(false);

  // A reload can take choices away; what the form holds must stay what it shows, or a start
  // would send a version the operator no longer sees.
  if (versionType === "snapshot" && snapshotVersions.length === 0) setVersionType("working");
  if (snapshot !== "" && !snapshotVersions.includes(Number(snapshot))) setSnapshot("");

  async function start(event: FormEvent) {
    event.preventDefault();
    const trimmed = caseId.trim();
    if (!trimmed) {
      toast.error("请填写 case_id");
      return;
    }
    setCreating(true);
    const spec: TestSpec = { case_id: trimmed, version_type: versionType };
    if (versionType === "snapshot" && snapshot !== "") spec.version_id = Number(snapshot);
    const started = await runAction(
      () => createTest(spec),
      (created) => `测试已启动：${shortId(created?.test_id, 8)}`,
      "启动测试失败",
    );
    if (started) {
      setCaseId("");
      onStarted();
    }
    setCreating(false);
  }

  return (
    <form className="test-start" onSubmit={start}>
      <h2 className="section-title">新建测试</h2>
      <div className="test-form">
        <Field label="Case ID">
          <input
            className="config-input"
            placeholder="case-001"
            value={caseId}
            disabled={creating}
            onChange={(e) => setCaseId(e.target.value)}
          />
        </Field>
        <Field label="版本类型">
          <select
            className="evolve-select"
            value={versionType}
            disabled={creating}
            onChange={(e) => setVersionType(e.target.value as VersionType)}
          >
            <option value="working">working（未固化）</option>
            {snapshotVersions.length > 0 && <option value="snapshot">snapshot（快照）</option>}
          </select>
        </Field>
        {versionType === "snapshot" && (
          <Field label="快照版本">
            <select
              className="evolve-select"
              value={snapshot}
              disabled={creating}
              onChange={(e) => setSnapshot(e.target.value)}
            >
              <option value="">选择版本…</option>
              {snapshotVersions.map((version) => (
                <option key={version} value={version}>
                  v{version}
                </option>
              ))}
            </select>
          </Field>
        )}
        <button type="submit" className="config-button primary" disabled={creating}>
          {creating ? "启动中…" : "启动测试"}
        </button>
      </div>
    </form>
  );
}
