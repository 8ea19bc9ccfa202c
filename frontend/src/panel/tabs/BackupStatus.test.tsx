import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeServer } from '../../test/fakeServer';
import { resetStore, useStore } from '../../store';
import { BackupStatus } from './BackupStatus';

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  resetStore();
  useStore.setState({ role: 'operador' });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const fullDisk = 'El disco está lleno: libera espacio para seguir votando';

it('warns the teacher while the disk refuses ballots, and stops once one is stored', async () => {
  let writeTrouble: string | null = fullDisk;
  let skipped: string | null = 'no cabe en el disco: quedan 12 MB libres';
  installFakeServer({
    '/api/backups': () => ({
      body: { folder: '/respaldos', last: null, error: null, skipped, writeTrouble },
    }),
  });
  render(<BackupStatus />);
  expect((await screen.findByText(fullDisk)).getAttribute('role')).toBe('alert');
  expect(
    screen.getByText('Se omitió el respaldo automático: no cabe en el disco: quedan 12 MB libres'),
  ).toBeTruthy();

  writeTrouble = null;
  skipped = null;
  await act(() => vi.advanceTimersByTimeAsync(3000));
  expect(screen.queryByText(fullDisk)).toBeNull();
  expect(screen.getByText('Último respaldo automático: aún ninguno')).toBeTruthy();
});
