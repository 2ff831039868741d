/** Where the compare view of two traces opens. */
export function comparePath(baseline: string, candidate: string): string {
  return `/compare/${encodeURIComponent(baseline)}/${encodeURIComponent(candidate)}`;
}
