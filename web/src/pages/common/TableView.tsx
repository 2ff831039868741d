import type { ReactNode } from "react";
import { NoMatch } from "./PageStates";
import type { TableView, ViewColumn } from "./useTableView";

/** A column head; one that sorts is a button, and the sorted one carries its direction's arrow. */
function Head<T>({ column, view }: { column: ViewColumn<T>; view: TableView }) {
  if (!column.sort) return <th>{column.head}</th>;
  const direction = view.order?.column === column.head ? view.order.direction : null;
  return (
    <th aria-sort={direction === "asc" ? "ascending" : direction === "desc" ? "descending" : undefined}>
      <button type="button" className="sort-head" onClick={() => view.sort(column.head)}>
        {column.head}
        {direction && <span className="sort-mark">{direction === "asc" ? " ▲" : " ▼"}</span>}
      </button>
    </th>
  );
}

/**
 * A data table under a text filter, with heads that sort on a click; when the filter leaves no row
 * a line says so in place of the table.
 */
export function FilteredTable<T>({
  columns,
  view,
  shownCount,
  children,
}: {
  columns: ReadonlyArray<ViewColumn<T>>;
  view: TableView;
  shownCount: number;
  children: ReactNode;
}) {
  return (
    <>
      <input
        className="config-input list-filter table-filter"
        aria-label="筛选表格"
        placeholder="筛选…"
        value={view.query}
        onChange={(e) => view.setQuery(e.target.value)}
      />
      {shownCount === 0 ? (
        <NoMatch>没有匹配“{view.query.trim()}”的条目</NoMatch>
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              {columns.map((column) => (
                <Head key={column.head} column={column} view={view} />
              ))}
            </tr>
          </thead>
          <tbody>{children}</tbody>
        </table>
      )}
    </>
  );
}
