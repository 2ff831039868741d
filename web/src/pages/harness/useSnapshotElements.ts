import { useEffect, useState } from "react";
import { getSnapshotElements, type SnapshotElements } from "../../api/snapshots";
import { toastError } from "../common/notify";
import { elementsOf } from "./elementsDisplay";

/**
 * The elements of the selected version; null while they load, after a failed read and with no
 * version selected. An answer (or failure) for a version that is no longer selected is dropped,
 * so switching quickly never shows another version's elements.
 */
export function useSnapshotElements(version: number | undefined): SnapshotElements | null {
  const [shown, setShown] = useState<{ version: number; elements: SnapshotElements } | null>(null);

  useEffect(() => {
    // Coming back to a version reads it again rather than showing what was read before.
    setShown(null);
    if (version === undefined) return;
    let current = true;
    getSnapshotElements(version).then(
      (answer) => current && setShown({ version, elements: elementsOf(answer) }),
      (failure) => current && toastError(failure, "读取 Agent 要素失败"),
    );
    return () => {
      current = false;
    };
  }, [version]);

  return shown !== null && shown.version === version ? shown.elements : null;
}
