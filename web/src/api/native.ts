// The only module that knows how the page reaches the desktop host. The host injects one
// global, `vantorHost`, before any page script runs:
//   invoke(command, args) -> Promise resolving with the command's JSON result, or rejecting
//                            with the host's plain error text (an Error wrapping it is unwrapped
//                            here, because pages tell host failures from server refusals by
//                            the rejection not being an Error);
//   listen(event, handler) -> Promise of an unlisten function; the handler receives the
//                            event's JSON payload itself.
// Pages see events as `{ event, payload }`, so the wrapping happens here.

type Unlisten = () => void;

interface VantorHost {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    vantorHost?: VantorHost;
  }
}

export interface NativeEvent<T> {
  event: string;
  payload: T;
}

const NO_HOST = "桌面宿主不可用";

function host(): VantorHost {
  const bridge = window.vantorHost;
  // Rejections from this layer are plain texts, like the host's own errors.
  if (!bridge) throw NO_HOST;
  return bridge;
}

export async function callNative<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  try {
    return (await host().invoke(command, args)) as T;
  } catch (failure) {
    throw failure instanceof Error ? failure.message : failure;
  }
}

export async function listenNative<T = unknown>(
  event: string,
  handler: (event: NativeEvent<T>) => void,
): Promise<Unlisten> {
  return host().listen(event, (payload) => handler({ event, payload: payload as T }));
}
