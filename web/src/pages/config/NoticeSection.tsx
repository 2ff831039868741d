import { useEffect, useState } from "react";
import { notificationSetting } from "../../api/notices";
import { toastError } from "../common/notify";

/**
 * The operator's switch for the system notifications that tell when long work ended while the
 * window was not in front. The host keeps it in its settings file and refuses to notify while it
 * is off; without an answer from the host the switch stays unusable.
 */
export function NoticeSection() {
  const [enabled, setEnabled] = useState<boolean | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let current = true;
    notificationSetting().then(
      (setting) => current && setEnabled(setting.enabled),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, []);

  async function change(wanted: boolean) {
    setSaving(true);
    try {
      setEnabled((await notificationSetting(wanted)).enabled);
    } catch (failure) {
      toastError(failure, "保存通知设置失败");
    }
    setSaving(false);
  }

  return (
    <div className="config-update-section">
      <div className="config-update-info">
        <div className="config-update-label">系统通知</div>
        <div className="config-hint">窗口不在前台时，评估、进化结束或跟随的运行失败会发系统通知，点击通知回到该条目</div>
      </div>
      <label className="config-switch">
        <input
          type="checkbox"
          aria-label="系统通知"
          checked={enabled ?? false}
          disabled={enabled === null || saving}
          onChange={(event) => void change(event.target.checked)}
        />
        {enabled ? "已开启" : "已关闭"}
      </label>
    </div>
  );
}
