import { useEffect, useState } from "react";
import { checkUpdate, installUpdate, onUpdateAvailable, type UpdateCheckResult } from "../api/update";
import { parseChangelog } from "./changelog";
import { toastError } from "../pages/common/notify";

const CONFIRM_INSTALL = "确认现在下载并安装更新？安装完成后应用将自动重启。";

/** Held information is only ever replaced by newer information that still offers an update. */
function useAvailableUpdate(): UpdateCheckResult | null {
  const [update, setUpdate] = useState<UpdateCheckResult | null>(null);

  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | null = null;
    const offer = (info: UpdateCheckResult | null | undefined) => {
      if (live && info?.available) setUpdate(info);
    };
    onUpdateAvailable(offer).then(
      (stop) => (live ? (unlisten = stop) : stop()),
      () => {},
    );
    checkUpdate().then(offer, () => {});
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);

  return update;
}

export function UpdateBanner() {
  const update = useAvailableUpdate();
  const [installing, setInstalling] = useState(false);
  const [open, setOpen] = useState(false);

  if (!update) return null;
  const lines = parseChangelog(update.body);

  async function install() {
    if (installing || !window.confirm(CONFIRM_INSTALL)) return;
    setInstalling(true);
    try {
      await installUpdate();
    } catch (failure) {
      toastError(failure, "更新安装失败");
      setInstalling(false);
    }
  }

  return (
    <div className="update-banner">
      <div className="update-banner-main">
        <span className="update-banner-text">
          ✨ 发现新版本 v{update.version}
          <span className="update-banner-note">（当前 v{update.current_version}）</span>
        </span>
        {lines.length > 0 && (
          <button type="button" className="update-banner-toggle" onClick={() => setOpen(!open)}>
            更新内容 {open ? "▴" : "▾"}
          </button>
        )}
        <button type="button" className="update-banner-btn" disabled={installing} onClick={install}>
          {installing ? "下载安装中…" : "立即更新"}
        </button>
      </div>
      {open && lines.length > 0 && (
        <ul className="update-banner-changelog">
          {lines.map((line, i) => (
            <li key={i}>{line}</li>
          ))}
        </ul>
      )}
    </div>
  );
}
