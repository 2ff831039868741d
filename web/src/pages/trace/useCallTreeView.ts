import { useCallback, useMemo, useState } from "react";
import type { TraceNode } from "../../api/traces";
import {
  buildCallTree,
  carryExpansion,
  collapseAll,
  expandAll,
  initialExpansion,
  nextFailed,
  reveal,
  setOpen,
  visibleRows,
  withAncestors,
  type CallTreeModel,
  type Expansion,
} from "./callTreeModel";

export interface CallTreeView {
  model: CallTreeModel;
  expanded: Expansion;
  /** Node indices of the shown rows, in order. */
  rows: number[];
  /** Node index under the cursor, -1 for none. */
  cursor: number;
  setCursor(node: number): void;
  setNodeOpen(node: number, open: boolean): void;
  openAll(): void;
  closeAll(): void;
  /** Opens the path to the next failed node and puts the cursor on it; returns its row. */
  revealNextFailed(): number;
}

interface State {
  model: CallTreeModel;
  expanded: Expansion;
  cursor: number;
  only: readonly number[] | null;
}

/** Opens the paths to all of `nodes`. */
function revealAll(model: CallTreeModel, expanded: Expansion, nodes: readonly number[]): Expansion {
  return nodes.reduce((opened, node) => reveal(model, opened, node), expanded);
}

/**
 * The whole tree's open nodes and cursor; a trace read again keeps the open nodes by id. With
 * `only`, the tree shows just those nodes (indices into `nodes`) and the paths to them, opened.
 */
export function useCallTreeView(nodes: readonly TraceNode[], only: readonly number[] | null = null): CallTreeView {
  const model = useMemo(() => buildCallTree(nodes), [nodes]);
  const [state, setState] = useState<State>(() => {
    const expanded = initialExpansion(model);
    return { model, expanded: only ? revealAll(model, expanded, only) : expanded, cursor: -1, only };
  });
  let current = state;
  if (state.model !== model) {
    current = { model, expanded: carryExpansion(state.model, state.expanded, model), cursor: -1, only: null };
  }
  if (current.only !== only) {
    current = { ...current, expanded: only ? revealAll(model, current.expanded, only) : current.expanded, only };
  }
  if (current !== state) setState(current);
  const { expanded, cursor } = current;
  const kept = useMemo(() => (only ? withAncestors(model, only) : undefined), [model, only]);
  const rows = useMemo(() => visibleRows(model, expanded, kept), [model, expanded, kept]);

  const update = useCallback(
    (change: (state: State) => Partial<State>) =>
      setState((previous) => (previous.model === model ? { ...previous, ...change(previous) } : previous)),
    [model],
  );

  const revealNextFailed = (): number => {
    const target = nextFailed(model, cursor);
    if (target < 0) return -1;
    const opened = reveal(model, expanded, target);
    update(() => ({ expanded: opened, cursor: target }));
    return visibleRows(model, opened, kept).indexOf(target);
  };

  return {
    model,
    expanded,
    rows,
    cursor,
    setCursor: (node) => update(() => ({ cursor: node })),
    setNodeOpen: (node, open) => update((previous) => ({ expanded: setOpen(previous.expanded, node, open) })),
    openAll: () => update(() => ({ expanded: expandAll(model) })),
    closeAll: () =>
      update((previous) => ({
        expanded: collapseAll(model),
        // The cursor stays only on a row that is still shown.
        cursor: previous.cursor >= 0 && model.parent[previous.cursor] < 0 ? previous.cursor : -1,
      })),
    revealNextFailed,
  };
}
