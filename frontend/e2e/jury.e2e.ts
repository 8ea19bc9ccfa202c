// The jury's check-in end to end: the juror on a phone checks a student in,
// the booth (a device inside a network namespace) greets them and takes the
// vote, and the jury's table shows the student as voted and the station free.
// Then the teacher's own computer is a booth too, at http://localhost, and
// the phone tells when it loses the program.
import { beforeAll, describe, expect, it } from 'vitest';
import { signIn, useLocalBrowser, useRigOnNetwork } from './fixtures';
import { screenshot } from './harness';
import { canCreateNetwork } from './netns';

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
    checkIn: true,
    open: false,
  },
});

beforeAll(async () => {
  if (!canCreateNetwork()) return;
  const { admin, network } = rig;
  await admin.must('POST', '/api/users', {
    user: 'mesa1',
    password: 'clave-jurado',
    role: 'jurado',
  });
  await admin.must('POST', '/api/stations', { ip: network.clientAddress, label: 'Tableta 1' });
  // Enabled, but never opened: the jury cannot choose it.
  await admin.must('POST', '/api/stations', { ip: '10.231.99.9', label: 'Tableta 2' });
  await admin.must('POST', '/api/open', { open: true });
});

const openJury = useLocalBrowser();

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

    const jury = await openJury();
    const { page } = jury;
    await page.setViewportSize({ width: 360, height: 740 });
    await signIn(page, program.baseUrl, 'mesa1', 'clave-jurado');
    await page.getByRole('heading', { name: 'Mesa' }).waitFor();
    // On the phone the juror's tab is seen whole, not cut to its icon.
    const mesaTab = (await page.getByRole('tab', { name: 'Mesa' }).boundingBox())!;
    expect(mesaTab.x >= 0 && mesaTab.x + mesaTab.width <= 360).toBe(true);
    await page.getByPlaceholder('Buscar estudiante').fill('nanez');
    const tomas = page.locator('.jury-student').filter({ hasText: 'Tomás Ñáñez' });
    await expect(page.locator('.jury-student').count()).resolves.toBe(1);
    const never = page.locator('.jury-stations li').filter({ hasText: 'Tableta 2' });
    await never.getByText('Nunca conectado').waitFor();
    await tomas.getByRole('button', { name: 'Habilitar en Tableta 1' }).click();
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

    // The teacher's own computer, by name: its browser may reach the program
    // over ::1 or 127.0.0.1, and either way it is "Este computador".
    const here = await jury.context.newPage();
    await here.goto(`http://localhost:${program.port}/votar`);
    await here.getByRole('heading', { name: 'Espera a que el jurado te habilite' }).waitFor();
    await here.getByText('Este computador').waitFor();
    const thisComputer = page.locator('.jury-stations li').filter({ hasText: 'Este computador' });
    await thisComputer.getByText('En línea').waitFor({ timeout: 8000 });
    await page.getByLabel('Buscar estudiante').fill('tamara');
    const tamara = page.locator('.jury-student').filter({ hasText: 'Tamara Ortiz' });
    await tamara.getByRole('button', { name: 'Habilitar' }).click();
    // Only the stations there now are offered, each by its label.
    const choices = tamara.locator('.jury-choices').getByRole('button');
    expect(await choices.allTextContents()).toEqual(['Tableta 1', 'Este computador']);
    await tamara.getByRole('button', { name: 'Este computador' }).click();
    await here
      .getByRole('heading', { name: 'Hola, Tamara Ortiz (8-B)' })
      .waitFor({ timeout: 6000 });
    await here.getByRole('button', { name: 'No soy yo' }).click();
    await thisComputer.getByText('Tamara Ortiz volvió a la mesa').waitFor({ timeout: 6000 });
    await screenshot(page, 'panel-jury-returned');
    await here.close();

    // The phone loses the program: within seconds it says so, and the table is
    // marked as old until the program answers again.
    await page.route('**/api/**', (route) => route.abort('connectionreset'));
    const lost = page.getByRole('alert').filter({ hasText: 'Sin conexión con Pelmora' });
    await lost.waitFor({ timeout: 6000 });
    expect(await page.locator('.jury-stations.jury-old').count()).toBe(1);
    await screenshot(page, 'panel-jury-lost');
    await page.unroute('**/api/**');
    await lost.waitFor({ state: 'detached', timeout: 6000 });
    expect(await page.locator('.jury-old').count()).toBe(0);
  });
});
