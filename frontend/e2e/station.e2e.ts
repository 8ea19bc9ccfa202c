// A device that is not a station: a browser inside a network namespace made
// by the test sees its own address, and connects by itself once enabled.
import { describe, expect, it } from 'vitest';
import { signIn, tab, useLocalBrowser, useRigOnNetwork } from './fixtures';
import { seriousViolations } from './axe';
import { screenshot } from './harness';
import { canCreateNetwork } from './netns';

const rig = useRigOnNetwork({
  election: {
    title: 'Elección de prueba',
    positions: [
      {
        id: 'st-per',
        name: 'Personero',
        scope: 'all',
        candidates: [{ id: 'st-c', name: 'Lina' }],
      },
    ],
    students: [{ grade: '8', course: 'B', name: 'Tomás' }],
  },
});

const openPanel = useLocalBrowser();

describe.skipIf(!canCreateNetwork())('a device on the school network', () => {
  it('waits with its address until the teacher enables it, then shows the ballot', async () => {
    const { browser, program, admin, network } = rig;
    const { page } = browser;
    const { hostAddress, clientAddress } = network;
    await page.goto(`http://${hostAddress}:${program.port}/votar`);
    await page
      .getByRole('heading', { name: 'Este dispositivo aún no es un puesto de votación' })
      .waitFor();
    await page.getByText(clientAddress, { exact: true }).waitFor();
    await screenshot(page, 'booth-not-enabled');
    expect(await seriousViolations(page)).toEqual([]);

    const stations = await admin.must('GET', '/api/stations');
    expect(stations.pending).toContain(clientAddress);
    await admin.must('POST', '/api/stations', { ip: clientAddress, label: 'Tableta 1' });

    await page.getByRole('heading', { name: 'Elección de prueba' }).waitFor({ timeout: 8000 });
    expect(await page.getByLabel('Grado').locator('option').allTextContents()).toEqual([
      'Elige tu grado',
      '8',
    ]);
  });

  it('shows the teacher which stations are alive, and one that went silent', async () => {
    const { browser, program, admin, network } = rig;
    const { clientAddress } = network;
    const neverSeen = clientAddress.replace(/\.2$/, '.99');
    await admin.must('POST', '/api/stations', { ip: neverSeen, label: '' });

    const { page } = await openPanel();
    await signIn(page, program.baseUrl);
    await tab(page, 'Votación').click();
    const row = (ip: string) => page.locator('.bordered-list li').filter({ hasText: ip });
    await row(clientAddress).getByText('En línea').waitFor();
    await row(neverSeen).getByText('Nunca conectado').waitFor();
    await screenshot(page, 'panel-station-health');

    // The device sits on the ballot: its booth keeps saying it is alive.
    await browser.page.waitForTimeout(21_000);
    await row(clientAddress).getByText('En línea').waitFor({ timeout: 4000 });

    // Its booth goes away; within 20 s of its last request it shows as silent.
    await browser.page.close();
    const silent = row(clientAddress).getByText(/^Sin conexión desde \d\d:\d\d$/);
    await silent.waitFor({ timeout: 40_000 });

    // A typed address that is no IP is refused in the panel.
    await page.getByLabel('IP del puesto').fill('aula 3');
    await page.getByRole('button', { name: 'Añadir puesto' }).click();
    await page.getByText('Escribe una dirección IP, por ejemplo 192.168.1.42.').waitFor();
    expect((await admin.must('GET', '/api/stations')).stations).toHaveLength(2);
  });
});
