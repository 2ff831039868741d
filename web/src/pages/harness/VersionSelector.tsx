import type { SnapshotVersion } from "../../api/snapshots";
import { versionLabel } from "./elementsDisplay";

export function VersionSelector({
  versions,
  selected,
  onSelect,
}: {
  versions: SnapshotVersion[];
  selected: number | undefined;
  onSelect: (version: number) => void;
}) {
  return (
    <label className="version-selector">
      <span>选择版本：</span>
      <select className="evolve-select" value={selected ?? ""} onChange={(e) => onSelect(Number(e.target.value))}>
        {versions.map((version) => (
          <option key={version.version} value={version.version}>
            {versionLabel(version)}
          </option>
        ))}
      </select>
    </label>
  );
}
