import { clsx } from "clsx";

export interface FilterChip {
  key: string;
  label: string;
  count: number;
}

/**
 * "全部" and one chip a value, each with its count; a click adds the value to the filter or takes
 * it out, and "全部" lets every value go. None chosen means all are shown.
 */
export function FilterChips({
  total,
  chips,
  chosen,
  onChange,
}: {
  total: number;
  chips: readonly FilterChip[];
  chosen: ReadonlySet<string>;
  onChange(chosen: ReadonlySet<string>): void;
}) {
  const flip = (key: string) => {
    const next = new Set(chosen);
    if (!next.delete(key)) next.add(key);
    onChange(next);
  };
  return (
    <div className="type-chips">
      <button type="button" className={clsx("type-chip", chosen.size === 0 && "active")} aria-pressed={chosen.size === 0} onClick={() => onChange(new Set())}>
        全部 <span className="chip-count">{total}</span>
      </button>
      {chips.map(({ key, label, count }) => (
        <button key={key} type="button" className={clsx("type-chip", chosen.has(key) && "active")} aria-pressed={chosen.has(key)} onClick={() => flip(key)}>
          {label} <span className="chip-count">{count}</span>
        </button>
      ))}
    </div>
  );
}
