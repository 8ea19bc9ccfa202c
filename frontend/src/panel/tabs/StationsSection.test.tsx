import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { installFakeServer } from '../../test/fakeServer';
import { StationsSection } from './StationsSection';

// Rendering the dialog twice takes real time on a busy machine.
vi.setConfig({ testTimeout: 15_000 });
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const now = '2026-05-04T10:00:00-05:00';

it('marks each station as paired or not, and pairs one again only once confirmed', async () => {
  const server = installFakeServer({
    '/api/stations': {
      body: {
        pending: null,
        stations: [
          { ip: '10.0.0.5', label: '', enabled: true },
          { ip: '10.0.0.6', label: '', enabled: true },
        ],
      },
    },
    '/api/stations/health': {
      body: {
        now,
        stations: [
          { ip: '10.0.0.5', lastSeen: now, paired: true, otherDevice: true },
          { ip: '10.0.0.6', lastSeen: null, paired: false, otherDevice: false },
        ],
      },
    },
    'POST /api/stations/pairing': { body: { status: 'ok' } },
  });
  render(<StationsSection />);
  const row = async (ip: string) => (await screen.findByText(ip)).closest('li')!;
  expect((await row('10.0.0.5')).textContent).toContain('Emparejado');
  expect((await row('10.0.0.6')).textContent).toContain('Sin emparejar');
  expect(screen.getAllByRole('button', { name: /^Volver a emparejar/ })).toHaveLength(1);

  const pairAgain = screen.getByRole('button', { name: 'Volver a emparejar 10.0.0.5' });
  fireEvent.click(pairAgain);
  fireEvent.click(await screen.findByRole('button', { name: 'Cancelar' }));
  fireEvent.click(pairAgain);
  const dialog = await screen.findByRole('alertdialog');
  expect(dialog.textContent).toContain('¿Volver a emparejar 10.0.0.5?');
  fireEvent.click(screen.getByRole('button', { name: 'Volver a emparejar' }));
  await waitFor(() => expect(server.requests()).toContain('POST /api/stations/pairing'));
  expect(server.calls.filter((c) => c.path === '/api/stations/pairing').map((c) => c.body)).toEqual(
    [{ ip: '10.0.0.5' }],
  );
});
