import { parseOrText, prefixed } from "./client";
import { callNative, listenNative } from "./native";

export interface StreamOptions {
  method?: string;
  headers?: Record<string, string> | null;
  body?: unknown;
  /** Aborting ends the stream as if the consumer had left it, also while it waits for data. */
  signal?: AbortSignal;
}

export type ReadResult = { done: false; value: string } | { done: true; value?: undefined };

export interface EventStreamReader {
  read(): Promise<ReadResult>;
  cancel(): void;
}

interface ChunkPayload {
  stream_id: string;
  chunk: string;
}

interface EndPayload {
  stream_id: string;
  ok: boolean;
  error?: string;
}

const DONE: ReadResult = { done: true };

function errorText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export async function openEventStream(path: string, options: StreamOptions = {}): Promise<EventStreamReader> {
  const streamId = crypto.randomUUID();
  const body = options.body === undefined || options.body === null
    ? null
    : typeof options.body === "string" ? parseOrText(options.body) : options.body;

  const queue: string[] = [];
  let finished = false;
  let cancelled = false;
  let error: string | null = null;
  let waiting: { resolve: (r: ReadResult) => void; reject: (e: Error) => void } | null = null;

  // Hands a waiting read whatever is now available: the oldest chunk, the failure or the end.
  const wake = () => {
    if (!waiting) return;
    const read = waiting;
    if (queue.length > 0) {
      waiting = null;
      read.resolve({ done: false, value: queue.shift()! });
    } else if (finished) {
      waiting = null;
      if (error !== null && !cancelled) read.reject(new Error(error));
      else read.resolve(DONE);
    }
  };

  const unlistenChunk = await listenNative<ChunkPayload>("sse_chunk", ({ payload }) => {
    if (finished || payload.stream_id !== streamId) return;
    queue.push(payload.chunk);
    wake();
  });
  let unlistenEnd: () => void;
  try {
    unlistenEnd = await listenNative<EndPayload>("sse_end", ({ payload }) => {
      if (finished || payload.stream_id !== streamId) return;
      // An empty reason would reach the consumer as an empty message.
      if (!payload.ok) error = payload.error || "stream ended with error";
      finished = true;
      wake();
    });
  } catch (failure) {
    unlistenChunk();
    throw failure;
  }

  const reader: EventStreamReader = {
    read() {
      if (cancelled) return Promise.resolve(DONE);
      return new Promise((resolve, reject) => {
        waiting = { resolve, reject };
        wake();
      });
    },
    cancel() {
      if (cancelled) return;
      cancelled = true;
      finished = true;
      queue.length = 0;
      unlistenChunk();
      unlistenEnd();
      wake();
    },
  };

  // Only now that both subscriptions are in place can no event of this stream be missed.
  const request = { path, method: options.method || "POST", headers: options.headers ?? null, body, stream_id: streamId };
  callNative("stream_request", { request }).catch((failure) => {
    if (finished) return;
    error = errorText(failure);
    finished = true;
    wake();
  });

  return reader;
}

/** The JSON values of one frame's `data:` lines; every other line, and data that is not JSON, is skipped. */
function frameValues(frame: string): unknown[] {
  const values: unknown[] = [];
  for (const line of frame.split("\n")) {
    if (!line.startsWith("data:")) continue;
    const data = line.slice(5).trim();
    if (!data) continue;
    try {
      values.push(JSON.parse(data));
    } catch {
      // A damaged line must not end a live view.
    }
  }
  return values;
}

export async function* streamEvents<T = unknown>(path: string, options: StreamOptions = {}): AsyncGenerator<T> {
  const reader = await openEventStream(prefixed(path), options);
  const abort = () => reader.cancel();
  if (options.signal?.aborted) reader.cancel();
  options.signal?.addEventListener("abort", abort);
  let buffer = "";
  try {
    for (;;) {
      const chunk = await reader.read();
      if (chunk.done) return;
      buffer += chunk.value;
      let end: number;
      while ((end = buffer.indexOf("\n\n")) !== -1) {
        const frame = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        for (const value of frameValues(frame)) yield value as T;
      }
    }
  } finally {
    options.signal?.removeEventListener("abort", abort);
    reader.cancel();
  }
}
