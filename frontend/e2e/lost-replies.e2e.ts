// The booth on a network that loses requests and replies, as school Wi-Fi
// does, reproduced with the page's own routing: whatever is lost, the student
// ends at "¡Voto registrado!", never sees a refusal, and the file holds one
// ballot for them.
import type { Page, Route } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useRig } from './fixtures';

const rig = useRig({
  election: {
    title: 'Consejo 2026',
    positions: [
      {
        id: 'wifi-personero',
        name: 'Personero',
        scope: 'all',
        candidates: [{ id: 'wifi-p1', name: 'Camila Ruiz', grade: '11', course: 'A' }],
      },
    ],
    students: [
      { grade: '6', course: 'A', name: 'Ana Gómez' },
      { grade: '6', course: 'A', name: 'Bruno Díaz' },
      { grade: '6', course: 'A', name: 'Carla Ríos' },
    ],
  },
});

// The booth seals its ballot: on the wire it is a POST to /api/sealed.
const isVote = (url: string) => url.endsWith('/api/sealed');

/**
 * Opens the booth in a new page whose requests matching `pattern` go through
 * `route` first, once the booth has paired and shows the ballot (so that the
 * only sealed requests the route sees are ballots), and keeps the status of
 * every refusal of a vote it sees.
 */
async function booth(route: (route: Route) => Promise<void>, pattern = '**/api/sealed') {
  const page = await rig.browser.context.newPage();
  const refusals: number[] = [];
  page.on('response', (response) => {
    if (isVote(response.url()) && response.status() >= 400) refusals.push(response.status());
  });
  await page.goto(rig.program.baseUrl + '/votar');
  await page.getByRole('heading', { name: 'Consejo 2026' }).waitFor();
  await page.route(pattern, route);
  return { page, refusals };
}

async function castBallot(page: Page, name: string) {
  await page.getByLabel('Grado').selectOption('6');
  await page.getByLabel('Curso').selectOption('A');
  await page.getByLabel('Tu nombre').selectOption(name);
  await page.getByRole('button', { name: 'Continuar' }).click();
  await page.getByRole('button', { name: /Camila Ruiz/ }).click();
  await page.getByRole('heading', { name: 'Revisa tu voto' }).waitFor();
  await page.getByRole('button', { name: 'Confirmar voto' }).click();
}

/** Waits for the thanks, then checks that no refusal came and the file. */
async function expectCounted(
  { page, refusals }: { page: Page; refusals: number[] },
  name: string,
  ballots: number,
) {
  await page.getByRole('heading', { name: '¡Voto registrado!' }).waitFor({ timeout: 40_000 });
  expect(refusals).toEqual([]);
  expect(await page.getByText(/ya votó/).count()).toBe(0);
  const [election] = (await rig.admin.must('GET', '/api/elections')).elections;
  expect([election.votes, election.voters]).toEqual([ballots, ballots]);
  const { roll } = await rig.admin.must('GET', '/api/roll');
  expect(roll.find((s: any) => s.name === name).hasVoted).toBe(true);
  await page.close();
}

describe('a booth on a network that loses things', () => {
  it('learns that its ballot counted when the reply was lost after the server stored it', async () => {
    let lost = 0;
    const station = await booth(async (route) => {
      if (lost++ > 0) return route.continue();
      await route.fetch(); // the server counts the ballot...
      await route.abort('connectionreset'); // ...and the booth never hears of it
    });
    await castBallot(station.page, 'Ana Gómez');
    await expectCounted(station, 'Ana Gómez', 1);
    expect(lost).toBe(2);
  });

  it('sends the ballot again when the request was lost twice on its way', async () => {
    let lost = 0;
    const station = await booth(async (route) =>
      lost++ < 2 ? route.abort('connectionreset') : route.continue(),
    );
    await castBallot(station.page, 'Bruno Díaz');
    await expectCounted(station, 'Bruno Díaz', 2);
    expect(lost).toBe(3);
  });

  it('waits out a network that is gone for 12 s', async () => {
    let goneUntil = 0;
    let attempts = 0;
    const station = await booth(async (route) => {
      if (isVote(route.request().url()) && attempts++ === 0) goneUntil = Date.now() + 12_000;
      return Date.now() < goneUntil ? route.abort('internetdisconnected') : route.continue();
    }, '**/api/**');
    await castBallot(station.page, 'Carla Ríos');
    const reason = 'Sin conexión con el computador del docente. Reintentando…';
    await station.page.getByText(reason).waitFor();
    await expectCounted(station, 'Carla Ríos', 3);
    // Attempts after 0, 1, 3 and 7 s fall in the gap; the one after 15 s gets through.
    expect(attempts).toBe(5);
  });
});
