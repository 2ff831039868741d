import { useState } from "react";
import { nextSort, sortRows, textMatches, type SortOrder, type SortValue } from "./listView";

/** What a table tells of a column: what it sorts by and what the text filter reads, where it has either. */
export interface ViewColumn<T> {
  head: string;
  sort?(row: T): SortValue;
  text?(row: T): SortValue;
}

/**
 * A table's rows as the operator narrowed and ordered them: the rows whose texts hold the filter,
 * by the column whose head was clicked last, in the order the server gave them until one is.
 */
export function useTableView<T>(rows: readonly T[], columns: ReadonlyArray<ViewColumn<T>>) {
  const [order, setOrder] = useState<SortOrder | null>(null);
  const [query, setQuery] = useState("");
  const passing = rows.filter((row) => textMatches(columns.map((column) => column.text?.(row)), query));
  const sortBy = order && columns.find((column) => column.head === order.column)?.sort;
  return {
    shown: order && sortBy ? sortRows(passing, sortBy, order.direction) : passing,
    order,
    sort: (head: string) => setOrder((current) => nextSort(current, head)),
    query,
    setQuery,
  };
}

export type TableView = Pick<ReturnType<typeof useTableView>, "order" | "sort" | "query" | "setQuery">;
