import { useCallback, useState } from "react";
import { testLlmConfig, type LlmConfig, type LlmConfigId, type LlmTestResult } from "../../api/llmConfig";
import { toastError } from "../common/notify";
import { toast } from "../../toast/toast";
import { failedText, passedText } from "./configForm";

/**
 * Connectivity tests of stored configurations (the server uses the stored key). Tests of
 * different cards run side by side; results are held by id, so they outlive list reloads.
 */
export function useCardTests() {
  const [running, setRunning] = useState<ReadonlySet<LlmConfigId>>(new Set());
  const [results, setResults] = useState<ReadonlyMap<LlmConfigId, LlmTestResult>>(new Map());

  const test = useCallback(async (config: LlmConfig) => {
    const { id, name } = config;
    setRunning((ids) => new Set(ids).add(id));
    setResults((held) => {
      const next = new Map(held);
      next.delete(id);
      return next;
    });
    try {
      const result = await testLlmConfig({ id });
      setResults((held) => new Map(held).set(id, result));
      if (result.ok) toast.success(`「${name}」${passedText(result)}`);
      else toast.error(`「${name}」${failedText(result)}`);
    } catch (failure) {
      toastError(failure, "测试失败");
    }
    setRunning((ids) => {
      const next = new Set(ids);
      next.delete(id);
      return next;
    });
  }, []);

  return { running, results, test };
}
