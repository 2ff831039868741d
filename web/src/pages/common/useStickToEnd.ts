import { useLayoutEffect, useRef } from "react";

/** Within this many pixels of the bottom the box counts as showing the newest lines. */
const AT_END_SLACK = 8;

/**
 * While `following`, new content keeps a scrolling box at its newest line, unless the operator
 * has scrolled up to read. Give `box` and `onScroll` to the box.
 */
export function useStickToEnd(following: boolean, content: unknown) {
  const box = useRef<HTMLDivElement>(null);
  const atEnd = useRef(true);
  useLayoutEffect(() => {
    if (following && atEnd.current && box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [following, content]);
  const onScroll = () => {
    const element = box.current;
    if (element) atEnd.current = element.scrollHeight - element.scrollTop - element.clientHeight <= AT_END_SLACK;
  };
  return { box, onScroll };
}
