// Test helper: a fetch stand-in that answers from a table of routes and
// records every request. Keys are "METHOD /path" or just "/path".
import { vi } from 'vitest';

export interface Reply {
  status?: number;
  body?: unknown;
  /** Sent as is instead of the JSON text of `body`. */
  raw?: string;
}

/** 'unreachable' fails at once; 'hang' never answers, until the request is aborted. */
type Outcome = Reply | 'unreachable' | 'hang';
export type Route = Outcome | ((body: any) => Outcome);

export interface RecordedCall {
  method: string;
  path: string;
  body: unknown;
  init: RequestInit | undefined;
}

export function installFakeServer(routes: Record<string, Route>) {
  const calls: RecordedCall[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const path = String(input);
    const method = init?.method ?? 'GET';
    const body = typeof init?.body === 'string' ? JSON.parse(init.body) : undefined;
    calls.push({ method, path, body, init });
    const route = routes[`${method} ${path}`] ?? routes[path];
    const reply = typeof route === 'function' ? route(body) : route;
    if (reply === 'unreachable') throw new TypeError('Failed to fetch');
    if (reply === 'hang') {
      return new Promise<Response>((_, reject) =>
        init?.signal?.addEventListener('abort', () =>
          reject(new DOMException('The operation was aborted.', 'AbortError')),
        ),
      );
    }
    if (!reply) return new Response('{"error":"ruta desconocida"}', { status: 404 });
    return new Response(reply.raw ?? JSON.stringify(reply.body ?? null), {
      status: reply.status ?? 200,
    });
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    calls,
    routes,
    /** The requests made so far, as "METHOD /path". */
    requests: () => calls.map((c) => `${c.method} ${c.path}`),
  };
}
