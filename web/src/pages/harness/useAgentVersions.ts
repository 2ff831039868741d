import { useEffect, useState } from "react";
import { listSnapshots, type SnapshotVersion } from "../../api/snapshots";
import { toastError } from "../common/notify";
import { initialVersion } from "./elementsDisplay";

/**
 * The version list and the selected version. The list is read when the page opens and again
 * whenever the selection changes (the first automatic choice included); a later read keeps the
 * selection, and a failed one keeps the list as it was. `versions` is undefined until the first
 * read has answered.
 */
export function useAgentVersions() {
  const [versions, setVersions] = useState<SnapshotVersion[]>();
  const [selected, setSelected] = useState<number>();

  useEffect(() => {
    let live = true;
    listSnapshots().then(
      (answer) => {
        if (!live) return;
        const list = Array.isArray(answer) ? answer : [];
        setVersions(list);
        setSelected((current) => current ?? initialVersion(list));
      },
      (failure) => {
        if (!live) return;
        toastError(failure, "读取版本列表失败");
        setVersions((current) => current ?? []);
      },
    );
    return () => {
      live = false;
    };
  }, [selected]);

  return { versions, selected, select: setSelected };
}
