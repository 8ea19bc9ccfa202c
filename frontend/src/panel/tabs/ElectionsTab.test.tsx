import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeServer } from '../../test/fakeServer';
import { resetStore, useStore } from '../../store';
import { ElectionsTab } from './ElectionsTab';

const closeFirst = 'Cierra la votación antes de cambiar de elección.';

beforeEach(() => {
  resetStore();
  useStore.setState({ role: 'admin' });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

// The panel last heard voting closed; an operator has opened it since.
it('says to close the voting first when the server refuses a new election', async () => {
  const server = installFakeServer({
    '/api/elections': { body: { elections: null } },
    'POST /api/elections': { status: 409, body: { error: closeFirst } },
  });
  render(<ElectionsTab />);
  fireEvent.click(screen.getByRole('button', { name: 'Nueva elección' }));
  fireEvent.click(await screen.findByRole('button', { name: 'Sí, crear' }));
  const dialog = await screen.findByRole('alertdialog', { name: closeFirst });
  expect(dialog.textContent).toContain('Entendido');
  expect(server.requests()).toContain('POST /api/elections');
});
