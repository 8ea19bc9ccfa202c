// The jury's check-in end to end: the juror on a phone checks a student in,
// the booth (a device inside a network namespace) greets them and takes the
// vote, and the jury's table shows the student as voted and the station free.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signIn, useRigOnNetwork } from './fixtures';
import { type Browser, openBrowser, screenshot } from './harness';
import { canCreateNetwork } from './netns';

let jury: Browser | undefined;

const positions = [
  {
    id: 'mj-per',
    name: 'Personero',
    scope: 'all',
    candidates: [{ id: 'mj-c', name: 'Lina Castro' }],
  },
];

const rig = useRigOnNetwork({
  election: {
    title: 'Consejo 2026',
    positions,
    students: [
      { grade: '8', course: 'B', name: 'Tomás Ñáñez' },
      { grade: '8', course: 'B', name: 'Tamara Ortiz' },
    ],
    open: false,
  },
});

beforeAll(async () => {
  if (!canCreateNetwork()) return;
  const { admin, network } = rig;
  await admin.must('POST', '/api/election', { title: 'Consejo 2026', positions, checkIn: true });
  await admin.must('POST', '/api/users', {
    user: 'mesa1',
    password: 'clave-jurado',
    role: 'jurado',
  });
  await admin.must('POST', '/api/stations', { ip: network.clientAddress, label: 'Tableta 1' });
  await admin.must('POST', '/api/open', { open: true });
});

afterAll(async () => {
  await jury?.close();
});

describe.skipIf(!canCreateNetwork())("the jury's check-in", () => {
  it('lets in the student the juror checked in, and only after the vote frees the station', async () => {
    const { program, browser, network } = rig;
    const booth = browser.page;
    const rollRequests: string[] = [];
    booth.on('request', (request) => {
      if (new URL(request.url()).pathname === '/api/roll') rollRequests.push(request.url());
    });
    await booth.goto(`http://${network.hostAddress}:${program.port}/votar`);
    await booth.getByRole('heading', { name: 'Espera a que el jurado te habilite' }).waitFor();
    await screenshot(booth, 'booth-jury-wait');

    jury = await openBrowser();
    const { page } = jury;
    await page.setViewportSize({ width: 360, height: 740 });
    await signIn(page, program.baseUrl, 'mesa1', 'clave-jurado');
    await page.getByRole('heading', { name: 'Mesa' }).waitFor();
    await page.getByLabel('Buscar estudiante').fill('nanez');
    const tomas = page.locator('.jury-student').filter({ hasText: 'Tomás Ñáñez' });
    await expect(page.locator('.jury-student').count()).resolves.toBe(1);
    await tomas.getByRole('button', { name: 'Habilitar' }).click();
    const station = page.locator('.jury-stations li').filter({ hasText: 'Tableta 1' });
    await station.getByText(/^Habilitado: Tomás Ñáñez \(desde \d\d:\d\d\)$/).waitFor();
    await screenshot(page, 'panel-jury-table');

    await booth
      .getByRole('heading', { name: 'Hola, Tomás Ñáñez (8-B)' })
      .waitFor({ timeout: 6000 });
    await booth.getByRole('button', { name: 'Comenzar' }).click();
    await booth.getByRole('button', { name: /Lina Castro/ }).click();
    await booth.getByRole('button', { name: 'Confirmar voto' }).click();
    await booth.getByRole('heading', { name: '¡Voto registrado!' }).waitFor();
    await booth.getByRole('heading', { name: 'Espera a que el jurado te habilite' }).waitFor({
      timeout: 6000,
    });

    await tomas.getByText('Ya votó').waitFor({ timeout: 8000 });
    await station.getByText('Libre').waitFor();
    const participation = await rig.admin.must('GET', '/api/participation');
    expect(participation.voted).toBe(1);
    expect(rollRequests, 'the booth never loads the roll').toEqual([]);
  });
});
