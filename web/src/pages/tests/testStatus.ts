import type { TestRun } from "../../api/testBench";
import { deleteTest, retryTest, stopTest } from "../../api/testBench";
import { shortId } from "../common/format";
import { runAction } from "../common/requests";

export type TestAction = "retry" | "stop" | "delete";

const STATUSES: Record<string, { label: string; actions: readonly TestAction[] }> = {
  pending: { label: "待执行", actions: ["stop"] },
  running: { label: "运行中", actions: ["stop"] },
  done: { label: "完成", actions: ["delete"] },
  failed: { label: "失败", actions: ["retry", "delete"] },
  cancelled: { label: "已取消", actions: ["delete"] },
};

const known = (status: string) => (Object.hasOwn(STATUSES, status) ? STATUSES[status] : undefined);

/** The operator's word for a status; a status the console does not know shows as it is. */
export function testStatusLabel(status: string): string {
  return known(status)?.label ?? status;
}

/** What can be done with a test in this status, in display order. */
export function testActions(status: string): readonly TestAction[] {
  return known(status)?.actions ?? [];
}

/** The filter's "all" option is sent as it stands, like every other value. */
export const ALL_STATUSES = "全部";
export const FILTER_STATUSES = [ALL_STATUSES, "pending", "running", "done", "failed"] as const;

interface ActionView {
  label: string;
  className: string;
  /** Resolves true when the test changed, so the list should reload. */
  perform(test: TestRun): Promise<boolean>;
}

export const TEST_ACTIONS: Record<TestAction, ActionView> = {
  retry: {
    label: "重试",
    className: "action-link",
    perform: (test) =>
      runAction(() => retryTest(test.test_id), (retried) => `已重试：${shortId(retried?.test_id, 8)}`, "重试失败"),
  },
  stop: {
    label: "停止",
    className: "action-link warn",
    perform: (test) => runAction(() => stopTest(test.test_id), "已停止", "停止失败"),
  },
  delete: {
    label: "删除",
    className: "action-link danger",
    perform: async (test) =>
      window.confirm("确认删除此测试记录？") && runAction(() => deleteTest(test.test_id), "已删除", "删除失败"),
  },
};
