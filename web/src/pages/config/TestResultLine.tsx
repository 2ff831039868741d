import { clsx } from "clsx";
import type { LlmTestResult } from "../../api/llmConfig";

/** The last connectivity test of the form or of a card. */
export function TestResultLine({ result }: { result: LlmTestResult }) {
  return (
    <div className={clsx("config-test-result", result.ok ? "ok" : "fail")}>
      {result.ok ? `✓ 连通正常，延迟 ${result.latency_ms}ms` : `✗ 连通失败：${result.error ?? ""}`}
    </div>
  );
}
