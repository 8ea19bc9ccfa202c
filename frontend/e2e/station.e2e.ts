// A device that is not a station: a browser inside a network namespace made
// by the test sees its own address, and connects by itself once enabled.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type Rig, startRig } from './fixtures';
import { seriousViolations } from './axe';
import { screenshot } from './harness';
import { type TestNetwork, canCreateNetwork, createTestNetwork } from './netns';

const scratch = mkdtempSync(join(tmpdir(), 'pelmora-netns-'));
let network: TestNetwork | undefined;
let rig: Rig | undefined;

beforeAll(async () => {
  if (!canCreateNetwork()) return;
  network = createTestNetwork(scratch);
  rig = await startRig({
    chromiumPath: network.chromiumPath,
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
});

afterAll(async () => {
  await rig?.stop();
  network?.remove();
  rmSync(scratch, { recursive: true, force: true });
});

describe.skipIf(!canCreateNetwork())('a device on the school network', () => {
  it('waits with its address until the teacher enables it, then shows the ballot', async () => {
    const { browser, program, admin } = rig!;
    const { page } = browser;
    const { hostAddress, clientAddress } = network!;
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
});
