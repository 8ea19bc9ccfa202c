import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeServer } from '../test/fakeServer';
import { emptyElection, resetStore, useStore } from './store';

const election = {
  title: 'Personero 2026',
  positions: [{ id: 'p1', name: 'Personero', scope: 'all', candidates: null }],
  courses: null,
  open: false,
  checkIn: true,
  votes: null,
  roll: [{ id: 'a1', grade: '6', course: 'A', name: 'Ana', hasVoted: false }],
  milestones: {},
};

beforeEach(() => resetStore());
afterEach(() => vi.unstubAllGlobals());

const store = () => useStore.getState();

describe('boot', () => {
  it('asks only for the account when there is no administrator', async () => {
    const server = installFakeServer({ '/api/account': { body: { hasAdmin: false } } });
    await store().boot();
    expect(server.requests()).toEqual(['GET /api/account']);
    expect(store()).toMatchObject({ booted: true, hasAdmin: false, role: null });
  });

  it('stops after the session check when nobody is signed in', async () => {
    const server = installFakeServer({
      '/api/account': { body: { hasAdmin: true } },
      '/api/session': { status: 401, body: { error: 'sin sesión' } },
    });
    await store().boot();
    expect(server.requests()).toEqual(['GET /api/account', 'GET /api/session']);
    expect(store()).toMatchObject({ booted: true, hasAdmin: true, role: null });
  });

  it('restores a live session with its election', async () => {
    const server = installFakeServer({
      '/api/account': { body: { hasAdmin: true } },
      '/api/session': { body: { role: 'operador' } },
      '/api/election?fotos=enlaces': { body: election },
    });
    await store().boot();
    expect(server.requests()).toEqual([
      'GET /api/account',
      'GET /api/session',
      'GET /api/election?fotos=enlaces',
    ]);
    expect(store()).toMatchObject({ booted: true, role: 'operador' });
    expect(store().election.title).toBe('Personero 2026');
  });

  it('stays unbooted when the server does not answer', async () => {
    installFakeServer({ '/api/account': 'unreachable' });
    await expect(store().boot()).rejects.toThrow();
    expect(store().booted).toBe(false);
  });
});

describe('loadElection', () => {
  it('keeps only title, positions, courses, roll and check-in, with missing lists as empty', async () => {
    installFakeServer({ '/api/election?fotos=enlaces': { body: election } });
    await store().loadElection();
    expect(store().election).toEqual({
      title: 'Personero 2026',
      positions: election.positions,
      courses: [],
      roll: election.roll,
      checkIn: true,
    });
  });

  it.each([
    ['null', { body: null }],
    ['an empty title', { body: { ...election, title: '' } }],
    ['a failing answer', { status: 401, body: { error: 'inicia sesión' } }],
  ])('holds the empty election for %s', async (_, reply) => {
    useStore.setState({
      election: { title: 'Vieja', positions: [], courses: [], roll: [], checkIn: false },
    });
    installFakeServer({ '/api/election?fotos=enlaces': reply });
    await store().loadElection();
    expect(store().election).toEqual(emptyElection());
  });
});

describe('account operations', () => {
  it('createAccount marks the administrator as existing and hands back the code', async () => {
    const server = installFakeServer({
      'POST /api/account': { body: { recoveryCode: 'ABCD-EFGH-IJKL' } },
    });
    const result = await store().createAccount('profe', ' clave ');
    expect(server.calls[0].body).toEqual({ user: 'profe', password: ' clave ' });
    expect(result.data?.recoveryCode).toBe('ABCD-EFGH-IJKL');
    expect(store().hasAdmin).toBe(true);
    expect(store().role).toBeNull();
  });

  it('login sets the role and loads the election before resolving', async () => {
    const server = installFakeServer({
      'POST /api/login': { body: { role: 'admin' } },
      '/api/election?fotos=enlaces': { body: election },
    });
    const result = await store().login('profe', 'x');
    expect(result.ok).toBe(true);
    expect(server.requests()).toEqual(['POST /api/login', 'GET /api/election?fotos=enlaces']);
    expect(store().role).toBe('admin');
    expect(store().election.title).toBe('Personero 2026');
  });

  it('a refused login changes nothing', async () => {
    const server = installFakeServer({
      'POST /api/login': { status: 401, body: { error: 'usuario o clave incorrectos' } },
    });
    const result = await store().login('profe', 'mala');
    expect(result).toMatchObject({ ok: false, status: 401 });
    expect(server.requests()).toEqual(['POST /api/login']);
    expect(store().role).toBeNull();
  });

  it('recover sends the code and the new password and changes nothing', async () => {
    const server = installFakeServer({ 'POST /api/recover': { body: { status: 'ok' } } });
    await store().recover('ABCD', 'nueva');
    expect(server.calls[0].body).toEqual({ code: 'ABCD', newPassword: 'nueva' });
  });

  it('logout signs out whatever the answer', async () => {
    useStore.setState({ role: 'admin' });
    const server = installFakeServer({ 'POST /api/logout': { status: 500, raw: 'boom' } });
    await store().logout();
    expect(server.calls[0].body).toEqual({});
    expect(store().role).toBeNull();
  });

  it('addUser posts the three fields', async () => {
    const server = installFakeServer({ 'POST /api/users': { body: { status: 'ok' } } });
    await store().addUser('ana', 'x', 'jurado');
    expect(server.calls[0].body).toEqual({ user: 'ana', password: 'x', role: 'jurado' });
  });
});

describe('election writes', () => {
  it.each([
    [
      'saveElection',
      () => store().saveElection('T', []),
      'POST /api/election?fotos=enlaces',
      // The election's own check-in goes back with it.
      { title: 'T', positions: [], checkIn: false },
    ],
    [
      'saveCourses',
      () => store().saveCourses([{ grade: '6', name: 'A' }]),
      'POST /api/courses',
      {
        courses: [{ grade: '6', name: 'A' }],
      },
    ],
    [
      'saveRoll',
      () => store().saveRoll([{ grade: '6', course: 'A', name: 'Ana' }]),
      'POST /api/roll',
      {
        students: [{ grade: '6', course: 'A', name: 'Ana' }],
      },
    ],
  ])('%s reloads the election only when the write succeeds', async (_, run, route, body) => {
    let server = installFakeServer({
      [route]: { body: { total: 1 } },
      '/api/election?fotos=enlaces': { body: election },
    });
    const ok = await run();
    expect(ok.data).toEqual({ total: 1 });
    expect(server.calls[0].body).toEqual(body);
    expect(server.requests()).toEqual([route, 'GET /api/election?fotos=enlaces']);
    expect(store().election.title).toBe('Personero 2026');

    server = installFakeServer({ [route]: { status: 409, body: { error: 'bloqueada' } } });
    const refused = await run();
    expect(refused).toMatchObject({ ok: false, status: 409, data: { error: 'bloqueada' } });
    expect(server.requests()).toEqual([route]);
  });

  it('saveRoll keeps what the import sent and was told, with the roll it left', async () => {
    installFakeServer({
      'POST /api/roll': { body: { total: 1, warnings: ['6 A'] } },
      '/api/election?fotos=enlaces': { body: election },
    });
    const sent = [
      { grade: '6', course: 'A', name: 'Ana' },
      { grade: '6', course: 'A', name: 'ana' },
    ];
    await store().saveRoll(sent, ['7, B']);
    expect(store().rollImport).toEqual({
      sent,
      skipped: ['7, B'],
      total: 1,
      warnings: ['6 A'],
      rollIds: ['a1'],
    });

    installFakeServer({ 'POST /api/roll': { status: 409, body: { error: 'bloqueada' } } });
    await store().saveRoll([{ grade: '7', course: 'B', name: 'Luis' }]);
    expect(store().rollImport?.rollIds).toEqual(['a1']); // a refused import changes nothing
  });

  it('setOpen refreshes the counts even when refused', async () => {
    const server = installFakeServer({
      'POST /api/open': {
        status: 409,
        body: { error: 'necesitas cargar el padrón de estudiantes' },
      },
      '/api/results': { body: { open: false, results: null, title: 'T', total: 0 } },
      '/api/participation': { body: { byCourse: null, total: 0, voted: 0 } },
    });
    const result = await store().setOpen(true);
    expect(server.calls[0].body).toEqual({ open: true });
    expect(result.status).toBe(409);
    expect(server.requests().slice(1).sort()).toEqual([
      'GET /api/participation',
      'GET /api/results',
    ]);
    expect(store().results?.title).toBe('T');
  });

  it('refresh sets each field to its data or to none', async () => {
    useStore.setState({ results: { open: true, results: null, title: 'x', total: 3 } });
    installFakeServer({
      '/api/results': { status: 404, body: { error: 'no hay una elección creada' } },
      '/api/participation': { body: { byCourse: null, total: 0, voted: 0 } },
    });
    await store().refresh();
    expect(store().results).toBeNull();
    expect(store().participation).toEqual({ byCourse: null, total: 0, voted: 0 });
  });
});

describe('election list', () => {
  const summary = {
    id: 2,
    title: 'T',
    open: false,
    votes: 0,
    voters: 0,
    createdAt: 'x',
    active: true,
  };

  it.each([
    ['the listed elections', { body: { elections: [summary] } }, [summary]],
    ['an empty list for null', { body: { elections: null } }, []],
    ['an empty list for a failing answer', { status: 401, body: { error: 'inicia sesión' } }, []],
  ])('loadElections stores %s', async (_, reply, expected) => {
    installFakeServer({ '/api/elections': reply });
    await store().loadElections();
    expect(store().elections).toEqual(expected);
  });

  it.each([
    ['createElection', () => store().createElection(), 'POST /api/elections', {}],
    ['selectElection', () => store().selectElection(2), 'POST /api/elections/select', { id: 2 }],
  ])('%s reloads election, list and counts in turn when ok', async (_, run, route, body) => {
    const server = installFakeServer({
      [route]: { body: { status: 'ok' } },
      '/api/election?fotos=enlaces': { body: election },
      '/api/elections': { body: { elections: [summary] } },
      '/api/results': { body: { open: false, results: null, title: 'T', total: 0 } },
      '/api/participation': { body: { byCourse: null, total: 0, voted: 0 } },
    });
    await run();
    expect(server.calls[0].body).toEqual(body);
    expect(server.requests().slice(0, 3)).toEqual([
      route,
      'GET /api/election?fotos=enlaces',
      'GET /api/elections',
    ]);
    expect(server.requests()).toHaveLength(5);
    expect(store().elections).toEqual([summary]);
    expect(store().participation).not.toBeNull();

    const refused = installFakeServer({ [route]: { status: 400, body: { error: 'no' } } });
    await run();
    expect(refused.requests()).toEqual([route]);
  });
});
