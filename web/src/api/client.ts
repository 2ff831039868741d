import { callNative } from "./native";

export const API_PREFIX = "/vantor-api";

export interface RequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

/** What `http_request` answers. */
interface HttpResponse {
  status: number;
  headers: Record<string, string>;
  body: string;
}

export class NativeResponse {
  readonly status: number;
  readonly headers: Map<string, string>;
  readonly bodyText: string;

  constructor(result: HttpResponse) {
    this.status = result.status;
    this.headers = new Map(Object.entries(result.headers ?? {}));
    this.bodyText = result.body;
  }

  get ok(): boolean {
    return this.status >= 200 && this.status <= 299;
  }

  async json<T = unknown>(): Promise<T> {
    return JSON.parse(this.bodyText) as T;
  }

  async text(): Promise<string> {
    return this.bodyText;
  }
}

export type RequestOperation = (path: string, options?: RequestOptions) => Promise<NativeResponse>;

let unauthorizedHandler: (() => void) | null = null;

export function setUnauthorizedHandler(handler: (() => void) | null | undefined): void {
  unauthorizedHandler = handler ?? null;
}

/** JSON text goes to the host as a value; text that is not JSON still goes, as a string. */
export function parseOrText(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

function headersValue(headers: Record<string, string> | undefined): Record<string, string> | null {
  if (!headers || Object.keys(headers).length === 0) return null;
  return { ...headers };
}

export async function sendRequest(path: string, options: RequestOptions = {}): Promise<NativeResponse> {
  const result = await callNative<HttpResponse>("http_request", {
    request: {
      path,
      method: options.method || "GET",
      headers: headersValue(options.headers),
      body: options.body ? parseOrText(options.body) : null,
      stream: false,
    },
  });
  if (result.status === 401) unauthorizedHandler?.();
  return new NativeResponse(result);
}

export function prefixed(path: string): string {
  return path.startsWith("/") ? API_PREFIX + path : `${API_PREFIX}/${path}`;
}

export const rawRequest: RequestOperation = (path, options) => sendRequest(path, options);

export const apiRequest: RequestOperation = (path, options) => sendRequest(prefixed(path), options);

export async function requestJson<T = unknown>(
  path: string,
  options: RequestOptions = {},
  request: RequestOperation = rawRequest,
): Promise<T> {
  const response = await request(path, options);
  if (!response.ok) {
    const text = await response.text();
    throw new Error(text || `HTTP ${response.status}`);
  }
  return response.json<T>();
}

export function apiJson<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  return requestJson<T>(path, options, apiRequest);
}

/** Options for a wrapper that sends a JSON object. */
export function jsonBody(method: string, value: object): RequestOptions {
  return { method, headers: { "Content-Type": "application/json" }, body: JSON.stringify(value) };
}

/** Form-encoded query with its "?" (or nothing when empty). */
export function query(pairs: Array<[string, string | number]>): string {
  const text = new URLSearchParams(pairs.map(([k, v]) => [k, String(v)])).toString();
  return text ? `?${text}` : "";
}

/** The filter of the paged lists (tests, promotion tasks). */
export interface PageFilter {
  status?: string;
  page: number;
  page_size: number;
}

/** An empty status means every status, so it is left out. */
export function pageQuery(filter: PageFilter): string {
  const pairs: Array<[string, string | number]> = [];
  if (filter.status) pairs.push(["status", filter.status]);
  pairs.push(["page", filter.page], ["page_size", filter.page_size]);
  return query(pairs);
}
