// A booth that waits for the opening, in the real Chromium: its polls
// revalidate the ballot (304 while nothing changed), photos come once by
// address, and the opening brings the new ballot.
import type { Response } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useRig } from './fixtures';

// A 1×1 PNG.
const photo =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

const rig = useRig({
  election: {
    title: 'Gobierno escolar 2026',
    positions: [
      {
        id: 'rv-personero',
        name: 'Personero',
        scope: 'all',
        candidates: [
          { id: 'rv-p1', name: 'Camila Ruiz', grade: '11', course: 'A', photo },
          { id: 'rv-p2', name: 'Mateo Lozano', grade: '11', course: 'B' },
        ],
      },
    ],
    students: [{ grade: '6', course: 'A', name: 'Ana Gómez' }],
    open: false,
  },
});

describe('a waiting booth', () => {
  it('revalidates the ballot and gets 304 until the opening', async () => {
    const { page } = rig.browser;
    const ballots: Response[] = [];
    const photos: Response[] = [];
    page.on('response', (response) => {
      const path = new URL(response.url()).pathname;
      if (path === '/api/ballot') ballots.push(response);
      if (path.startsWith('/api/fotos/')) photos.push(response);
    });
    await page.goto(rig.program.baseUrl + '/votar');
    await page.getByRole('heading', { name: 'La votación no está abierta' }).waitFor();
    await expect.poll(() => ballots.length, { timeout: 10000 }).toBeGreaterThanOrEqual(2);

    const [first, second] = ballots;
    expect(first.url()).toContain('/api/ballot?fotos=enlaces');
    expect(first.status()).toBe(200);
    expect(first.headers()['cache-control']).toBe('no-cache');
    // The page sees the kept 200; on the wire the answer was a 304, no body.
    expect((await second.request().sizes()).responseBodySize).toBe(0);
    expect((await first.request().sizes()).responseBodySize).toBeGreaterThan(0);
    const asked = await second.request().allHeaders();
    expect(asked['if-none-match']).toBe(first.headers()['etag']);
    expect(asked['accept-encoding']).toContain('gzip');

    await rig.admin.must('POST', '/api/open', { open: true });
    await page.getByRole('heading', { name: 'Gobierno escolar 2026' }).waitFor();
    expect((await ballots.at(-1)!.request().sizes()).responseBodySize).toBeGreaterThan(0);
    await page.getByLabel('Grado').selectOption('6');
    await page.getByLabel('Curso').selectOption('A');
    await page.getByLabel('Tu nombre').selectOption('Ana Gómez');
    await page.getByRole('button', { name: 'Continuar' }).click();
    const picture = page.locator('.booth-option img');
    await picture.waitFor();
    expect(await picture.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(1);
    expect(await picture.getAttribute('src')).toMatch(/^\/api\/fotos\/[0-9a-f]{64}$/);
    expect(photos.filter((response) => response.status() === 200)).toHaveLength(1);
  });
});
