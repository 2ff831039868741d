/** One event of an evolution or evaluation live stream. */
export interface ProgressEvent {
  type: string;
  message?: string;
  tool?: string;
}
