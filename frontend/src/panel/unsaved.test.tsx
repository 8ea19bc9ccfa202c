import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Student } from '../api';
import { installFakeServer } from '../test/fakeServer';
import { resetStore, useStore } from '../store';
import { Panel } from './Panel';
import { candidatesUnsaved, coursesUnsaved, nameUnsaved, rollUnsaved } from './unsaved';

const ana: Student = { id: '1', grade: '6', course: 'A', name: 'Ana Ruiz', hasVoted: false };
const stored = [
  {
    id: 'p1',
    name: 'Personero',
    scope: 'all',
    candidates: [{ id: 'c1', name: 'Eva', grade: '6', course: 'A' }],
  },
];

describe('what counts as an unsaved change', () => {
  it.each([
    ['the name as stored, with spaces around', nameUnsaved('  Gobierno ', 'Gobierno'), false],
    ['another name', nameUnsaved('Gobierno 2', 'Gobierno'), true],
    ['the roll re-typed with other separators', rollUnsaved('6; A;  Ana Ruiz\n\n', [ana]), false],
    ['a student added to the roll', rollUnsaved('6, A, Ana Ruiz\n6, A, Luis', [ana]), true],
    [
      'a roll line without a name, which is not sent',
      rollUnsaved('6, A, Ana Ruiz\n7, B', [ana]),
      false,
    ],
    ['the roll emptied', rollUnsaved('', [ana]), true],
    [
      'the same courses',
      coursesUnsaved([{ grade: '6', name: 'A' }], [{ grade: '6', name: 'A' }]),
      false,
    ],
    [
      'a course renamed',
      coursesUnsaved([{ grade: '6', name: 'B' }], [{ grade: '6', name: 'A' }]),
      true,
    ],
    [
      'a candidate whose missing photo is saved as empty',
      candidatesUnsaved(
        [
          {
            ...stored[0],
            candidates: [{ id: 'c1', name: 'Eva', grade: '6', course: 'A', photo: '' }],
          },
        ],
        stored,
      ),
      false,
    ],
    [
      'a candidate moved to another course',
      candidatesUnsaved(
        [{ ...stored[0], candidates: [{ id: 'c1', name: 'Eva', grade: '6', course: 'B' }] }],
        stored,
      ),
      true,
    ],
  ])('%s: %s', (_, unsaved, expected) => {
    expect(unsaved).toBe(expected);
  });
});

describe('leaving a tab with unsaved changes', () => {
  beforeEach(() => {
    resetStore();
    installFakeServer({
      '/api/results': { body: { open: false, results: null, title: 'Gobierno', total: 0 } },
      '/api/participation': { body: { byCourse: null, total: 1, voted: 0 } },
      '/api/elections': { body: { elections: null } },
      '/api/election?fotos=enlaces': {
        body: { title: 'Gobierno', positions: stored, courses: null, roll: [ana] },
      },
    });
    useStore.setState({
      role: 'admin',
      election: { title: 'Gobierno', positions: stored, courses: [], roll: [ana], checkIn: false },
    });
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  const tab = (name: string) => screen.getByRole('tab', { name });
  const choose = (name: string) => act(async () => fireEvent.click(tab(name)));
  const selected = () => screen.getByRole('tab', { selected: true }).textContent;
  const leavePrompt = () => {
    const event = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  };

  it('asks before dropping edited positions, and keeps them when the user goes on editing', async () => {
    render(<Panel />);
    await choose('Cargos');
    fireEvent.change(screen.getByLabelText('Nombre del cargo 1'), {
      target: { value: 'Personera' },
    });
    expect(leavePrompt()).toBe(true);

    fireEvent.click(tab('Votantes'));
    const dialog = await screen.findByRole('alertdialog', {
      name: '¿Descartar los cambios sin guardar?',
    });
    fireEvent.click(screen.getByRole('button', { name: 'Seguir editando' }));
    await waitFor(() => expect(dialog.isConnected).toBe(false));
    expect(selected()).toBe('Cargos');
    expect((screen.getByLabelText('Nombre del cargo 1') as HTMLInputElement).value).toBe(
      'Personera',
    );

    fireEvent.click(tab('Votantes'));
    fireEvent.click(await screen.findByRole('button', { name: 'Descartar' }));
    await waitFor(() => expect(selected()).toBe('Votantes'));
    expect(leavePrompt()).toBe(false);
  });

  it('lets the user leave at once when nothing a save would send has changed', async () => {
    render(<Panel />);
    await choose('Cargos');
    fireEvent.click(screen.getByRole('button', { name: 'Agregar cargo' }));
    expect(leavePrompt()).toBe(false);
    await choose('Elecciones');
    expect(selected()).toBe('Elecciones');
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});
