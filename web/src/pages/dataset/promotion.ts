import { promoteCase } from "../../api/dataset";
import { runAction } from "../common/requests";
import { answeredId } from "./datasetDisplay";

/**
 * Promotes a growing case to golden once the operator confirms. `markBusy` brackets the request
 * (not the question). Resolves true when the case was promoted.
 */
export async function promoteWithConfirmation(caseId: string, markBusy: (busy: boolean) => void): Promise<boolean> {
  if (!window.confirm(`确认将 ${caseId} 升级到 golden？此操作会重算 golden revision。`)) return false;
  markBusy(true);
  try {
    return await runAction(
      () => promoteCase(caseId),
      (answer) => `已升级到 golden（revision ${answeredId(answer?.demand_revision, 12)}）`,
      "升级失败",
    );
  } finally {
    markBusy(false);
  }
}
