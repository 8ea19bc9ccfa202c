import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { login } from '../../api/session';
import { installFakeServer, stubObjectURLs } from '../../test/fakeServer';
import { CandidatePhoto } from './CandidatePhoto';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

it("shows a photo of the program from the session's channel, and a new one as it is", async () => {
  const server = installFakeServer({
    'POST /api/login': { body: { role: 'admin' } },
    '/api/fotos/abc': { raw: 'jpeg' },
  });
  stubObjectURLs('blob:foto-abc');
  await login('ana', 'clave');
  const noop = () => undefined;
  const { rerender } = render(
    <CandidatePhoto photo="/api/fotos/abc" who="Ana" onPick={noop} onRemove={noop} />,
  );
  const image = () => screen.getByRole('button', { name: /Subir o cambiar/ }).querySelector('img');
  await waitFor(() => expect(image()?.getAttribute('src')).toBe('blob:foto-abc'));
  expect(server.calls.find((c) => c.path === '/api/fotos/abc')?.channel?.proven).toBe(true);

  rerender(
    <CandidatePhoto photo="data:image/jpeg;base64,AAAA" who="Ana" onPick={noop} onRemove={noop} />,
  );
  await waitFor(() => expect(image()?.getAttribute('src')).toBe('data:image/jpeg;base64,AAAA'));
});
