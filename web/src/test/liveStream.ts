// Plays the host's side of the live streams a page opens through `stream_request`.
import { act, waitFor } from "@testing-library/react";
import { callsOf, emit } from "./nativeMock";

interface StreamCall {
  path: string;
  method: string;
  stream_id: string;
}

/** The streams opened so far, oldest first. */
export const streamsOpened = (): StreamCall[] => callsOf("stream_request").map(({ request }) => request as StreamCall);

/** Waits until `count` streams have been opened and returns the id of the last one. */
export async function openedStream(count = 1): Promise<string> {
  await waitFor(() => expect(streamsOpened()).toHaveLength(count));
  return streamsOpened()[count - 1].stream_id;
}

/** Sends `values` on stream `id`, each as one `data:` frame, all in one chunk. */
export const sendEvents = (id: string, ...values: unknown[]) =>
  act(async () => {
    emit("sse_chunk", { stream_id: id, chunk: values.map((value) => `data: ${JSON.stringify(value)}\n\n`).join("") });
  });

/** Ends stream `id` the way the host does: normally, or failed with `error`. */
export const endStream = (id: string, error?: string) =>
  act(async () => {
    emit("sse_end", error === undefined ? { stream_id: id, ok: true } : { stream_id: id, ok: false, error });
  });
