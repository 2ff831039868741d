import { useCallback, useEffect, useRef, useState } from "react";
import { listLlmConfigs, type LlmConfig } from "../../api/llmConfig";
import { toastError } from "../common/notify";
import { recordsOf } from "../common/shapes";

/**
 * The configuration list: read when the page opens and again on `reload` (after a change the
 * operator made). `configs` is undefined until the first read has answered; a first read that
 * fails leaves an empty list, a later one the list as it was. Reads may overlap, so an answer is
 * shown only if no later-issued read has been shown already.
 */
export function useConfigList() {
  const [configs, setConfigs] = useState<LlmConfig[]>();
  const issued = useRef(0);
  const shown = useRef(0);
  const live = useRef(true);

  const reload = useCallback(async () => {
    const id = ++issued.current;
    let next: LlmConfig[] | undefined;
    try {
      next = recordsOf<LlmConfig>(await listLlmConfigs());
    } catch (failure) {
      if (live.current) toastError(failure, "读取配置失败");
    }
    if (!live.current || id < shown.current) return;
    shown.current = id;
    setConfigs((previous) => next ?? previous ?? []);
  }, []);

  useEffect(() => {
    live.current = true;
    void reload();
    return () => {
      live.current = false;
    };
  }, [reload]);

  return { configs, reload };
}
