import { clsx } from "clsx";
import { useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { List, useListRef, type RowComponentProps } from "react-window";
import type { TraceNode } from "../../api/traces";
import { copyText } from "../common/clipboard";
import { useContextMenu, type MenuItem } from "../common/ContextMenu";
import { CopyButton } from "../common/CopyButton";
import { useListKeys } from "../common/useListKeys";
import { FAILED, FAILED_INSIDE, hasChildren, type CallTreeModel, type Expansion } from "./callTreeModel";
import { NodeParts } from "./NodeParts";
import { useCallTreeView, type CallTreeView } from "./useCallTreeView";

const ROW_HEIGHT = 28;
const SHOWN_ROWS = 18;
const INDENT = 18;
/** Deeper levels keep this indent, so that a very deep chain still leaves room for its names. */
const MAX_INDENT_LEVEL = 24;

interface RowProps {
  model: CallTreeModel;
  expanded: Expansion;
  rows: number[];
  cursor: number;
  onToggle(node: number): void;
  onPick(node: number): void;
  onMenu(event: MouseEvent, node: TraceNode): void;
}

function TreeRow({ index, style, ariaAttributes, model, expanded, rows, cursor, onToggle, onPick, onMenu }: RowComponentProps<RowProps>) {
  const i = rows[index];
  const node = model.nodes[i];
  const marks = model.marks[i];
  const open = Boolean(expanded[i]);
  return (
    <div
      {...ariaAttributes}
      style={style}
      className={clsx("tree-row", marks & FAILED && "failed", marks & FAILED_INSIDE && "failed-path", i === cursor && "cursor")}
      data-node-id={node.node_id}
      onClick={() => onPick(i)}
      onContextMenu={(event) => onMenu(event, node)}
    >
      <span className="tree-indent" style={{ width: Math.min(model.level[i], MAX_INDENT_LEVEL) * INDENT }} />
      {hasChildren(model, i) ? (
        <button
          type="button"
          className="tree-twisty"
          aria-label={open ? "折叠" : "展开"}
          aria-expanded={open}
          onClick={(event) => {
            event.stopPropagation();
            onToggle(i);
          }}
        >
          {open ? "▾" : "▸"}
        </button>
      ) : (
        <span className="tree-twisty" />
      )}
      <NodeParts node={node} />
      {marks & FAILED_INSIDE ? (
        <span className="node-failed-inside" title="下层有失败节点">
          ●
        </span>
      ) : null}
      <CopyButton text={() => node.node_id} what="节点 ID" />
    </div>
  );
}

/** Nodes the tree is narrowed to (indices into its nodes), named for what they have in common. */
export interface TreeFocus {
  name: string;
  nodes: readonly number[];
}

function TreeToolbar({ tree, onReveal, focus, onClearFocus }: { tree: CallTreeView; onReveal: () => void; focus: TreeFocus | null; onClearFocus: () => void }) {
  const failures = tree.model.failures.length;
  return (
    <div className="tree-toolbar">
      {focus && (
        <span className="tree-focus">
          仅显示 {focus.name}（{focus.nodes.length} 个节点）
          <button type="button" className="config-button small" onClick={onClearFocus}>
            显示全部
          </button>
        </span>
      )}
      <button type="button" className="config-button small" onClick={tree.openAll}>
        全部展开
      </button>
      <button type="button" className="config-button small" onClick={tree.closeAll}>
        全部折叠
      </button>
      {failures > 0 && (
        <button type="button" className="config-button small danger" onClick={onReveal}>
          定位失败节点（{failures}）
        </button>
      )}
      <span className="tree-count">{tree.rows.length} 行可见</span>
    </div>
  );
}

function FullTree({ nodes, focus, onClearFocus }: { nodes: readonly TraceNode[]; focus: TreeFocus | null; onClearFocus: () => void }) {
  const tree = useCallTreeView(nodes, focus?.nodes ?? null);
  const { model, rows, cursor } = tree;
  const listRef = useListRef(null);
  const { open: openMenu, menu } = useContextMenu();

  // A row to bring into view once the list has rendered the change that moved the cursor there.
  const scrollTo = useRef(-1);
  useLayoutEffect(() => {
    const row = scrollTo.current;
    scrollTo.current = -1;
    if (row >= 0 && row < rows.length) listRef.current?.scrollToRow({ index: row, align: "smart" });
  });

  const cursorRow = cursor < 0 ? -1 : rows.indexOf(cursor);
  const moveTo = (row: number) => {
    scrollTo.current = row;
    tree.setCursor(rows[row]);
  };
  const keys = useListKeys({
    count: rows.length,
    cursor: cursorRow,
    onMove: moveTo,
    onOpen: (row) => tree.setNodeOpen(rows[row], !tree.expanded[rows[row]]),
  });

  // → opens a node or steps into it, ← closes it or steps out to its parent. With a modifier
  // the arrows are another command's (Alt+← is the history's).
  const onKeyDown = (event: KeyboardEvent) => {
    const chord = event.altKey || event.ctrlKey || event.metaKey || event.shiftKey;
    if (cursorRow >= 0 && !chord && (event.key === "ArrowRight" || event.key === "ArrowLeft")) {
      event.preventDefault();
      const open = Boolean(tree.expanded[cursor]) && hasChildren(model, cursor);
      if (event.key === "ArrowRight") {
        if (!hasChildren(model, cursor)) return;
        if (open) moveTo(cursorRow + 1);
        else tree.setNodeOpen(cursor, true);
      } else if (open) {
        tree.setNodeOpen(cursor, false);
      } else if (model.parent[cursor] >= 0) {
        moveTo(rows.indexOf(model.parent[cursor]));
      }
      return;
    }
    keys.listProps.onKeyDown(event);
  };

  const onMenu = (event: MouseEvent, node: TraceNode) => {
    const items: MenuItem[] = [{ label: "复制节点 ID", run: () => void copyText(node.node_id, "节点 ID") }];
    openMenu(event, items);
  };

  return (
    <div className="full-tree">
      <TreeToolbar tree={tree} onReveal={() => (scrollTo.current = tree.revealNextFailed())} focus={focus} onClearFocus={onClearFocus} />
      <List
        className="full-tree-list"
        listRef={listRef}
        rowComponent={TreeRow}
        rowCount={rows.length}
        rowHeight={ROW_HEIGHT}
        rowProps={{
          model,
          expanded: tree.expanded,
          rows,
          cursor,
          onToggle: (node: number) => tree.setNodeOpen(node, !tree.expanded[node]),
          onPick: tree.setCursor,
          onMenu,
        }}
        overscanCount={8}
        // Two pixels for the border, so that a short tree shows without a scroll bar.
        style={{ height: Math.min(rows.length, SHOWN_ROWS) * ROW_HEIGHT + 2 }}
        tabIndex={0}
        aria-label="完整调用树"
        {...keys.listProps}
        onKeyDown={onKeyDown}
      />
      {menu}
    </div>
  );
}

/**
 * The whole tree at every depth, behind a toggle so that the top-level view stays as it is. A
 * focus narrows it to some nodes and opens it.
 */
export function WholeCallTree({
  nodes,
  focus = null,
  onClearFocus = () => {},
}: {
  nodes: readonly TraceNode[];
  focus?: TreeFocus | null;
  onClearFocus?: () => void;
}) {
  const [opened, setOpened] = useState(false);
  const shown = opened || focus !== null;
  const toggle = () => {
    if (shown) onClearFocus();
    setOpened(!shown);
  };
  return (
    <>
      <button type="button" className="tree-expand-toggle" aria-expanded={shown} onClick={toggle}>
        {shown ? "收起完整调用树" : "展开完整调用树"}
      </button>
      {shown && (
        <FullTree
          nodes={nodes}
          focus={focus}
          // Showing all again keeps the tree open.
          onClearFocus={() => {
            setOpened(true);
            onClearFocus();
          }}
        />
      )}
    </>
  );
}
