import { useState } from "react";
import { toast } from "../../toast/toast";
import { checkUpdate } from "../../api/update";
import { toastError } from "../common/notify";

const FAILED = "检查更新失败";

/** Asks the host for a newer release; installing it is the shell banner's business. */
export function UpdateSection() {
  const [checking, setChecking] = useState(false);

  async function check() {
    setChecking(true);
    try {
      const result = await checkUpdate();
      if (result.status === "update_available") toast.success(`发现新版本 v${result.version}，请看顶部提示更新`);
      else if (result.status === "check_failed") toast.error(result.body || FAILED);
      else toast.success(`已是最新版本（v${result.current_version}）`);
    } catch (failure) {
      toastError(failure, FAILED);
    }
    setChecking(false);
  }

  return (
    <div className="config-update-section">
      <div className="config-update-info">
        <div className="config-update-label">应用更新</div>
        <div className="config-hint">检查是否有新版本，有则可在顶部提示条一键更新</div>
      </div>
      <button type="button" className="config-button secondary" disabled={checking} onClick={check}>
        {checking ? "检查中…" : "检查更新"}
      </button>
    </div>
  );
}
