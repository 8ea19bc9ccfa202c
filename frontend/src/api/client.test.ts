import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { castVote } from './booth';
import { onSessionLost, sessionStorageKey } from './channels';
import { del, errorText, get, orUnreachable, post, unreachableText } from './client';
import { login, logout, recover } from './session';
import { type Route, installFakeServer } from '../test/fakeServer';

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

describe('the session channel', () => {
  beforeEach(() => localStorage.clear());
  const signedIn = async (routes: Record<string, Route>) => {
    const server = installFakeServer({ 'POST /api/login': { body: { role: 'admin' } }, ...routes });
    const result = await login('ana', 'clave-ñ "secreta"');
    expect(result).toMatchObject({ ok: true, data: { role: 'admin' } });
    return server;
  };

  it('is opened by a sealed sign-in and proves every later request, each with its own counter', async () => {
    const server = await signedIn({ '/api/x': { body: { status: 'ok' } } });
    await get('/api/x');
    await post('/api/x', { a: 1 });
    await del('/api/x', { ip: '10.0.0.2' });
    const [signIn, ...later] = server.calls;
    expect(signIn).toMatchObject({ path: '/api/login', sealed: true, body: { user: 'ana' } });
    expect(signIn.channel).toBeUndefined();
    expect(later.map((c) => [c.sealed, c.channel?.counter, c.channel?.proven])).toEqual([
      [false, 1, true],
      [false, 2, true],
      [false, 3, true],
    ]);
    expect(JSON.parse(localStorage.getItem(sessionStorageKey)!).next).toBe(4);
    // The password crossed the network only sealed.
    expect(server.wire.map((w) => `${w.method} ${w.path}`).slice(0, 2)).toEqual([
      'GET /api/key',
      'POST /api/sealed',
    ]);
    expect(server.wire.some((w) => w.text.includes('secreta') || w.text.includes('ana'))).toBe(
      false,
    );
  });

  it('sends a repeat again on a fresh counter, a while and no more', async () => {
    let refusals = 1;
    const replayed = {
      status: 401,
      body: { error: 'Esta solicitud ya llegó una vez.' },
      headers: { 'Pelmora-Error': 'channel-replayed' },
    };
    const server = await signedIn({
      '/api/x': () => (refusals-- > 0 ? replayed : { body: { status: 'ok' } }),
    });
    await expect(get('/api/x')).resolves.toMatchObject({ ok: true });
    expect(server.calls.slice(1).map((c) => c.channel?.counter)).toEqual([1, 2]);
    refusals = 99;
    await expect(get('/api/x')).resolves.toMatchObject({ ok: false, status: 401 });
    expect(server.calls).toHaveLength(3 + 4);
  });

  it('seals again to the key of a program that restarted', async () => {
    const server = installFakeServer({ 'POST /api/recover': { body: { status: 'ok' } } });
    await expect(recover('ABCD-EFGH', 'nueva')).resolves.toMatchObject({ ok: true });
    server.restart();
    await expect(recover('ABCD-EFGH', 'nueva')).resolves.toMatchObject({ ok: true });
    expect(server.wire.map((w) => `${w.method} ${w.path}`)).toEqual([
      'GET /api/key',
      'POST /api/sealed',
      'POST /api/sealed', // refused: sealed to the old key
      'GET /api/key',
      'POST /api/sealed',
    ]);
    expect(server.requests()).toEqual(['POST /api/recover', 'POST /api/recover']);
  });

  it('is forgotten, with the session, once the program no longer knows it', async () => {
    const lost = vi.fn();
    const stop = onSessionLost(lost);
    try {
      const server = await signedIn({ '/api/session': { body: { role: 'admin' } } });
      server.restart();
      await expect(get('/api/session')).resolves.toMatchObject({ ok: false, status: 401 });
      expect(lost).toHaveBeenCalledOnce();
      expect(localStorage.getItem(sessionStorageKey)).toBeNull();
      await get('/api/session');
      expect(server.calls.at(-1)?.channel).toBeUndefined();
    } finally {
      stop();
    }
  });

  it('is forgotten on signing out, after the sign-out went on it', async () => {
    const server = await signedIn({ 'POST /api/logout': { body: { status: 'ok' } } });
    await logout();
    expect(server.calls[1]).toMatchObject({ path: '/api/logout', channel: { proven: true } });
    expect(localStorage.getItem(sessionStorageKey)).toBeNull();
  });
});

describe('a sealed ballot', () => {
  it('is as long on the network whatever it chooses', async () => {
    const server = installFakeServer({ 'POST /api/vote': { body: { status: 'ok' } } });
    const positions = [
      {
        id: 'per',
        name: 'Personero',
        scope: 'all',
        candidates: [
          { id: `c-${'x'.repeat(600)}`, name: 'A' },
          { id: 'c2', name: 'B' },
        ],
      },
    ];
    for (const choice of ['', 'c2', `c-${'x'.repeat(600)}`]) {
      const vote = {
        studentId: '0123456789abcdef',
        choices: { per: choice },
        castKey: 'k'.repeat(32),
      };
      await expect(castVote(vote, positions)).resolves.toMatchObject({ ok: true });
    }
    const sizes = server.wire.filter((w) => w.path === '/api/sealed').map((w) => w.text.length);
    expect(new Set(sizes).size).toBe(1);
    expect(server.calls.map((c) => (c.body as any).choices.per.length)).toEqual([0, 2, 602]);
  });
});
