import { callNative } from "./native";

/**
 * How a system notification went: `shown` is false when the operator has turned notifications
 * off (nothing was shown); `clicked` tells whether the operator clicked it, in which case the host
 * has brought the window forward.
 */
export interface NoticeResult {
  shown: boolean;
  clicked?: boolean;
}

/** Shows a system notification; resolves once it is gone (clicked, dismissed or expired). */
export function showNotification(title: string, body: string): Promise<NoticeResult> {
  return callNative("show_notification", { title, body });
}

/** Reads the operator's switch for notifications, or sets it when `enabled` is given. */
export function notificationSetting(enabled?: boolean): Promise<{ enabled: boolean }> {
  return callNative("notification_setting", enabled === undefined ? {} : { enabled });
}
