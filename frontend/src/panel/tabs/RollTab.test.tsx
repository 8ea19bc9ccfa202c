import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Student } from '../../api';
import { installFakeServer } from '../../test/fakeServer';
import { resetStore, useStore } from '../../store';
import { RollTab } from './RollTab';

const courses = [
  { grade: '6', name: '1' },
  { grade: '7', name: '1' },
];

describe('loading a roll with courses the catalogue lacks', () => {
  let saved: Student[];
  let server: ReturnType<typeof installFakeServer>;

  beforeEach(() => {
    resetStore();
    saved = [];
    server = installFakeServer({
      'POST /api/roll': ({ students }) => {
        saved = students.map((s: Student, i: number) => ({ ...s, id: `s${i}`, hasVoted: false }));
        const warnings = saved
          .filter((s) => !courses.some((c) => c.grade === s.grade && c.name === s.course))
          .map((s) => `${s.grade} ${s.course}`);
        return { body: { total: saved.length, warnings: warnings.length ? warnings : null } };
      },
      '/api/election?fotos=enlaces': () => ({
        body: { title: 'Gobierno', positions: null, courses, roll: saved },
      }),
    });
    useStore.setState({
      role: 'admin',
      election: { title: 'Gobierno', positions: [], courses, roll: [], checkIn: false },
    });
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  const rollText = () => screen.getByLabelText(/Vista previa/) as HTMLTextAreaElement;
  const type = (text: string) => fireEvent.change(rollText(), { target: { value: text } });
  const load = () => fireEvent.click(screen.getByRole('button', { name: 'Cargar votantes' }));
  const warningLine = () => screen.queryByText(/^Aviso: cursos fuera del catálogo/)?.textContent;
  const posted = () => server.requests().filter((r) => r === 'POST /api/roll').length;

  it('asks first, naming what is missing, and saves nothing on "Cancelar"', async () => {
    render(<RollTab />);
    type('6, 6-1, Ana Ruiz\n77, 1, Luis Díaz');
    load();
    const dialog = await screen.findByRole('alertdialog', {
      name: '¿Cargar votantes en cursos que no existen?',
    });
    expect(dialog.textContent).toContain('el curso 77-1');
    expect(dialog.textContent).toContain('Tampoco tiene el grado 77');
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    await waitFor(() => expect(dialog.isConnected).toBe(false));
    expect(posted()).toBe(0);
    expect(rollText().value).toBe('6, 6-1, Ana Ruiz\n77, 1, Luis Díaz');
  });

  it('loads on confirmation, and its warning line follows the text as it is edited', async () => {
    render(<RollTab />);
    type('6, 6-1, Ana Ruiz\n77, 1, Luis Díaz\n7, 2, Eva Mora');
    load();
    await act(async () =>
      fireEvent.click(await screen.findByRole('button', { name: 'Cargar de todos modos' })),
    );
    await waitFor(() => expect(posted()).toBe(1));
    expect(saved.map((s) => `${s.grade}-${s.course}`)).toEqual(['6-1', '77-1', '7-2']);
    await waitFor(() => expect(warningLine()).toBe('Aviso: cursos fuera del catálogo: 77-1, 7-2'));

    type(rollText().value.replace('77, 1', '7, 1'));
    expect(warningLine()).toBe('Aviso: cursos fuera del catálogo: 7-2');
    type(rollText().value.replace('7, 2', '7, 1'));
    expect(warningLine()).toBeUndefined();
  });

  it('loads a roll of known courses without asking', async () => {
    render(<RollTab />);
    type('6, 6-1, Ana Ruiz\n7, 7-1, Luis Díaz');
    await act(async () => load());
    await waitFor(() => expect(posted()).toBe(1));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(warningLine()).toBeUndefined();
  });
});
