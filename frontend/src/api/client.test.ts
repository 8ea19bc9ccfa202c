import { afterEach, describe, expect, it, vi } from 'vitest';
import { del, errorText, get, orUnreachable, post, unreachableText } from './client';
import { installFakeServer } from '../test/fakeServer';

afterEach(() => vi.unstubAllGlobals());

describe('API client', () => {
  it('sends JSON text declared as JSON, an empty object when no body is given', async () => {
    const server = installFakeServer({ '/api/x': { body: { status: 'ok' } } });
    await get('/api/x');
    await post('/api/x');
    await del('/api/x', { ip: '10.0.0.2' });
    expect(server.calls.map((c) => [c.method, c.init?.body])).toEqual([
      ['GET', undefined],
      ['POST', '{}'],
      ['DELETE', '{"ip":"10.0.0.2"}'],
    ]);
    expect(server.calls.map((c) => c.init?.headers)).toEqual([
      undefined,
      { 'Content-Type': 'application/json' },
      { 'Content-Type': 'application/json' },
    ]);
    for (const call of server.calls) expect(call.init?.credentials).toBeUndefined();
  });

  it.each([
    [
      'a JSON object',
      { body: { error: 'inicia sesión' }, status: 401 },
      false,
      401,
      { error: 'inicia sesión' },
    ],
    ['JSON null', { body: null }, true, 200, null],
    ['text that is not JSON', { raw: '404 page not found', status: 404 }, false, 404, null],
    ['an empty body', { raw: '' }, true, 200, null],
  ])('resolves %s to ok, status and data without raising', async (_, reply, ok, status, data) => {
    installFakeServer({ '/api/x': reply });
    await expect(get('/api/x')).resolves.toEqual({ ok, status, data });
  });

  it('lets a failure to reach the server pass through', async () => {
    installFakeServer({ '/api/x': 'unreachable' });
    await expect(post('/api/x', {})).rejects.toThrow();
  });

  it('turns a request that never reached the server into a refusal that says so', async () => {
    vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Failed to fetch')));
    const result = await orUnreachable(post('/api/x'));
    expect(result.ok).toBe(false);
    expect(errorText(result, 'Error.')).toBe(unreachableText);
    installFakeServer({ '/api/x': { body: { error: 'no' }, status: 409 } });
    await expect(orUnreachable(post('/api/x'))).resolves.toEqual({
      ok: false,
      status: 409,
      data: { error: 'no' },
    });
  });
});
