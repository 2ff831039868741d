import { useState } from "react";
import { discardEvolveSession, publishEvolveSession } from "../../api/evolve";
import { runAction } from "../common/requests";
import { memberOf } from "../common/shapes";
import { DISCARD_CONFIRM } from "./evolveDisplay";

/**
 * "✓ 发布" and "✗ 丢弃" of a session waiting for review. Both are held while either request is
 * out and, after a success, until the reload it calls for (`onChanged`) shows the new status, so
 * one click cannot publish twice or publish what is being discarded.
 */
export function ReviewActions({ sessionId, onChanged }: { sessionId: string; onChanged: () => Promise<void> }) {
  const [busy, setBusy] = useState(false);

  async function act(request: () => Promise<boolean>) {
    setBusy(true);
    try {
      if (await request()) await onChanged();
    } finally {
      setBusy(false);
    }
  }

  const publish = () =>
    act(() =>
      runAction(
        () => publishEvolveSession(sessionId),
        (answer) => `已发布为 v${memberOf(answer, "snapshot_version") ?? "?"}`,
        "发布失败",
      ),
    );

  const discard = () => {
    if (!window.confirm(DISCARD_CONFIRM)) return;
    void act(() => runAction(() => discardEvolveSession(sessionId), "已丢弃", "丢弃失败"));
  };

  return (
    <div className="review-actions">
      <button type="button" className="config-button primary" disabled={busy} onClick={publish}>
        ✓ 发布
      </button>
      <button type="button" className="config-button secondary" disabled={busy} onClick={discard}>
        ✗ 丢弃
      </button>
    </div>
  );
}
