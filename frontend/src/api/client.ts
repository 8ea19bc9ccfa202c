// The one way the app talks to the server. A request with a body declares it
// as JSON: the server refuses any other type, which a page of another site
// could send without asking. The browser adds the session cookie for
// same-origin requests by itself.

/** What every request resolves to; error statuses never raise. */
export interface ApiResult<T = any> {
  ok: boolean;
  status: number;
  /** The parsed JSON body, or null when the body is not JSON. */
  data: T | null;
}

/** The server's Spanish message from a failing answer, else `fallback`. */
export function errorText(result: ApiResult, fallback: string): string {
  const message = result.data?.error;
  return typeof message === 'string' && message !== '' ? message : fallback;
}

function parseJson(text: string): any {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// A failure to reach the server rejects and passes through to the caller.
async function request<T>(
  method: string,
  path: string,
  body?: unknown,
  signal?: AbortSignal,
): Promise<ApiResult<T>> {
  const init: RequestInit = signal ? { method, signal } : { method };
  if (method !== 'GET') {
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(body ?? {});
  }
  const response = await fetch(path, init);
  const data = parseJson(await response.text());
  return { ok: response.ok, status: response.status, data };
}

export function get<T = any>(path: string, signal?: AbortSignal): Promise<ApiResult<T>> {
  return request<T>('GET', path, undefined, signal);
}

/** `signal` ends the request, its answer's body included, when it aborts. */
export function post<T = any>(
  path: string,
  body?: unknown,
  signal?: AbortSignal,
): Promise<ApiResult<T>> {
  return request<T>('POST', path, body, signal);
}

export function del<T = any>(path: string, body?: unknown): Promise<ApiResult<T>> {
  return request<T>('DELETE', path, body);
}

/**
 * `ask` with a signal that aborts it after `ms`: `fetch` has no time limit
 * of its own, and a request lost on the Wi-Fi would otherwise never end.
 */
export async function withinTime<T>(ms: number, ask: (signal: AbortSignal) => Promise<T>) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ms);
  try {
    return await ask(controller.signal);
  } finally {
    clearTimeout(timer);
  }
}

/** Shown when a request could not reach the server at all. */
export const unreachableText =
  'No hay conexión con Pelmora. Revisa que el programa siga abierto en el computador del docente y vuelve a intentarlo.';

/**
 * The answer to a change the user asked for; when the request never reached
 * the server, a refusal that says so, so that the caller shows why.
 */
export async function orUnreachable<T>(sent: Promise<ApiResult<T>>): Promise<ApiResult<T>> {
  try {
    return await sent;
  } catch {
    return { ok: false, status: 0, data: { error: unreachableText } as T };
  }
}
