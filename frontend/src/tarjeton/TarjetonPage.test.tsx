import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { login } from '../api/session';
import { installFakeServer, stubObjectURLs } from '../test/fakeServer';
import { TarjetonPage } from './TarjetonPage';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

// A sealed sign-in leaves no cookie: a plain <img> of a program's photo
// would be refused on any device that is not a station.
it("prints each candidate's photo fetched with the session's channel", async () => {
  const server = installFakeServer({
    'POST /api/login': { body: { role: 'admin' } },
    '/api/election?fotos=enlaces': {
      body: {
        title: 'Gobierno',
        positions: [
          {
            id: 'per',
            name: 'Personero',
            scope: 'all',
            candidates: [
              { id: 'a', name: 'Ana', photo: '/api/fotos/abc' },
              { id: 'b', name: 'Beto' },
            ],
          },
        ],
        courses: null,
        roll: null,
      },
    },
    '/api/institution': { body: { name: '' } },
    '/api/fotos/abc': { raw: 'jpeg' },
  });
  stubObjectURLs('blob:foto-abc');
  await login('ana', 'clave');
  render(<TarjetonPage />);
  await screen.findByText('Beto');
  const ballot = screen.getByRole('article', { name: 'Tarjetón' });
  await waitFor(() =>
    expect(ballot.querySelector('img')?.getAttribute('src')).toBe('blob:foto-abc'),
  );
  expect(server.calls.find((c) => c.path === '/api/fotos/abc')?.channel?.proven).toBe(true);
  expect(ballot.querySelectorAll('.tarjeton-initial')).toHaveLength(1);
});
