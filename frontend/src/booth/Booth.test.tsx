import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeServer } from '../api/fakeServer';
import { Booth } from './Booth';

const ballot = {
  title: 'Gobierno escolar 2026',
  open: true,
  positions: [
    {
      id: 'per',
      name: 'Personero',
      scope: 'all',
      candidates: [{ id: 'c1', name: 'Camila Ruiz', grade: '11', course: 'A' }],
    },
    {
      id: 'rep',
      name: 'Representante',
      scope: 'grade',
      candidates: [{ id: 'r6', name: 'Seis', grade: '6' }],
    },
  ],
};
const roll = [
  { id: 's1', grade: '6', course: 'A', name: 'Ana', hasVoted: false },
  { id: 's2', grade: '9', course: 'A', name: 'Nico', hasVoted: false },
];

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const elapse = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function pick(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

async function identify(grade: string, name: string) {
  await screen.findByText('Elige tu grado');
  expect(screen.getByText('Elige tu nombre')).toBeTruthy();
  pick('Grado', grade);
  pick('Curso', 'A');
  pick('Tu nombre', name);
  fireEvent.click(screen.getByRole('button', { name: 'Continuar' }));
}

describe('booth on a device that is not a station', () => {
  it('shows the address and connects by itself once enabled', async () => {
    let enabled = false;
    const server = installFakeServer({
      '/api/station': () => ({ body: { enabled, ip: '10.20.0.31' } }),
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': { body: { roll } },
    });
    render(<Booth />);
    expect(
      await screen.findByText('Este dispositivo aún no es un puesto de votación'),
    ).toBeTruthy();
    expect(screen.getByText('10.20.0.31')).toBeTruthy();

    enabled = true;
    await elapse(3000);
    expect(await screen.findByText('Gobierno escolar 2026')).toBeTruthy();
    const requests = server.requests().length;
    await elapse(9000);
    expect(server.requests()).toHaveLength(requests); // no poll while a student may be voting
  });

  it('waits on the closed screen while voting is not open', async () => {
    installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { status: 404, body: { error: 'no hay una elección creada' } },
    });
    render(<Booth />);
    expect(await screen.findByText('La votación no está abierta')).toBeTruthy();
  });
});

describe('voting at the booth', () => {
  it('records a ballot, thanks the student and starts over with the reloaded roll', async () => {
    let voted = false;
    const server = installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': () => ({
        body: { roll: roll.map((s) => ({ ...s, hasVoted: voted && s.id === 's1' })) },
      }),
      'POST /api/vote': () => {
        voted = true;
        return { body: { status: 'ok' } };
      },
    });
    render(<Booth />);
    await identify('6', 'Ana');

    expect(screen.getByText('Cargo 1 de 2')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    expect(screen.getByText('Un momento…')).toBeTruthy();
    await elapse(700);
    expect(screen.getByText('Cargo 2 de 2')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Voto en blanco' }));
    await elapse(700);

    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();
    expect(server.calls.find((c) => c.method === 'POST')?.body).toEqual({
      studentId: 's1',
      choices: { per: 'c1', rep: '' },
    });
    await elapse(2600);
    fireEvent.click(screen.getByRole('button', { name: 'Comenzar' }));
    await screen.findByText('Elige tu grado');
    pick('Grado', '6');
    pick('Curso', 'A');
    expect(screen.getByText('Todos ya votaron en este curso')).toBeTruthy();
  });

  it('shows the refusal under the last position and submits again on a new choice', async () => {
    const answers = [
      { status: 409, body: { error: 'la votación está cerrada' } },
      { body: { status: 'ok' } },
    ];
    const server = installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': { body: { roll } },
      'POST /api/vote': () => answers.shift()!,
    });
    render(<Booth />);
    await identify('9', 'Nico');
    expect(screen.getByText('Cargo 1 de 1')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    await elapse(700);
    expect(await screen.findByText('la votación está cerrada')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Voto en blanco' }));
    await elapse(700);
    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();
    const votes = server.calls.filter((c) => c.method === 'POST').map((c) => c.body);
    expect(votes).toEqual([
      { studentId: 's2', choices: { per: 'c1' } },
      { studentId: 's2', choices: { per: '' } },
    ]);
  });

  it('lets a student with no position for the grade record the participation', async () => {
    const onlyPerGrade = { ...ballot, positions: [ballot.positions[1]] };
    const server = installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { body: onlyPerGrade },
      '/api/roll': { body: { roll } },
      'POST /api/vote': { body: { status: 'ok' } },
    });
    render(<Booth />);
    await identify('9', 'Nico');
    expect(screen.getByText('No hay cargos para tu grado en esta elección.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Registrar participación' }));
    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();
    expect(server.calls.find((c) => c.method === 'POST')?.body).toEqual({
      studentId: 's2',
      choices: {},
    });
  });

  it('says so when the program cannot be reached, and keeps trying', async () => {
    let reachable = false;
    installFakeServer({
      '/api/station': () =>
        reachable ? { body: { enabled: false, ip: '10.0.0.9' } } : 'unreachable',
    });
    render(<Booth />);
    expect(await screen.findByText(/No hay conexión con Pelmora/)).toBeTruthy();
    expect(screen.getByText('Cargando…')).toBeTruthy();
    reachable = true;
    await elapse(3000);
    expect(await screen.findByText('10.0.0.9')).toBeTruthy();
    expect(screen.queryByText(/No hay conexión con Pelmora/)).toBeNull();
  });
});
