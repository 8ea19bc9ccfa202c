// What assistants see in the panel, enabling a device that waits to vote,
// and the narrow layout, against the real program.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { signIn, useRig } from './fixtures';
import { screenshot } from './harness';
import { createTestNetwork } from './netns';

const rig = useRig({
  election: {
    title: 'Elección de prueba',
    positions: [
      {
        id: 'roles-p',
        name: 'Personero',
        scope: 'all',
        candidates: [{ id: 'roles-c', name: 'Ana' }],
      },
    ],
    students: [{ grade: '6', course: 'A', name: 'Bruno' }],
    open: false,
  },
});

const tabNames = (page: Page) => page.getByRole('tab').allTextContents();

async function signOut(page: Page) {
  await page.getByRole('button', { name: 'Cerrar sesión' }).click();
  await page.getByRole('heading', { name: 'Ingresar' }).waitFor();
}

/** A device on a network of the test's own making asks to vote; its address. */
function askFromOtherDevice(port: number): string {
  const network = createTestNetwork();
  try {
    const url = `http://${network.hostAddress}:${port}/api/station`;
    const answer = network.run('curl', '-s', '--max-time', '5', url);
    expect(JSON.parse(answer)).toEqual({ enabled: false, ip: network.clientAddress });
    return network.clientAddress;
  } finally {
    network.remove();
  }
}

describe('assistants in the panel', () => {
  it('lets the administrator add an operator and a juror', async () => {
    const { page } = rig.browser;
    await signIn(page, rig.program.baseUrl);
    await page.getByRole('tab', { name: 'Usuarios' }).click();
    await page.getByText('Aún no hay usuarios.', { exact: false }).waitFor();
    await page.getByLabel('Usuario', { exact: true }).fill(' opera ');
    await page.getByLabel('Clave', { exact: true }).fill('clave-op');
    await page.getByLabel('Rol').selectOption('operador');
    await page.getByRole('button', { name: 'Agregar usuario' }).click();
    await page.getByText('Usuario agregado.').waitFor();
    await page.getByLabel('Usuario', { exact: true }).fill('jura');
    await page.getByLabel('Clave', { exact: true }).fill('clave-ju');
    await page.getByLabel('Rol').selectOption('jurado');
    await page.getByRole('button', { name: 'Agregar usuario' }).click();
    await page
      .locator('li')
      .filter({ hasText: 'jura' })
      .getByText('Jurado (mesa y consulta)')
      .waitFor();
    await page
      .locator('li')
      .filter({ hasText: 'opera' })
      .getByText('Operador (abrir/cerrar)')
      .waitFor();

    await page.getByLabel('Usuario', { exact: true }).fill('jura');
    await page.getByLabel('Clave', { exact: true }).fill('otra');
    await page.getByRole('button', { name: 'Agregar usuario' }).click();
    await page.getByText('ese usuario ya existe').waitFor();
    expect(await page.getByLabel('Usuario', { exact: true }).inputValue()).toBe('jura');

    await page.getByLabel('Usuario', { exact: true }).fill('temporal');
    await page.getByRole('button', { name: 'Agregar usuario' }).click();
    await page.getByRole('button', { name: 'Eliminar temporal' }).click();
    await page.getByText('Usuario "temporal" eliminado.').waitFor();
    await page.getByRole('button', { name: 'Eliminar temporal' }).waitFor({ state: 'detached' });
    await screenshot(page, 'panel-users');
    await signOut(page);
  });

  it('shows an operator its four tabs and lets it enable a waiting device', async () => {
    const { page } = rig.browser;
    await signIn(page, rig.program.baseUrl, 'opera', 'clave-op');
    expect(await tabNames(page)).toEqual(['Votación', 'Participación', 'Resultados', 'Mesa']);
    expect(await page.getByRole('tab', { name: 'Votación' }).getAttribute('aria-selected')).toBe(
      'true',
    );

    const device = askFromOtherDevice(rig.program.port);
    const waiting = page.locator('.pending-device').filter({ hasText: device });
    await waiting.waitFor({ timeout: 8000 }); // within one reload of the lists
    await screenshot(page, 'panel-stations-pending');
    await waiting.getByRole('button', { name: 'Habilitar' }).click();
    const enabled = page.locator('.bordered-list li').filter({ hasText: device });
    await enabled.waitFor();
    expect(await waiting.count()).toBe(0);

    await page.getByLabel('IP del puesto').fill('  10.9.9.9 ');
    await page.getByRole('button', { name: 'Añadir puesto' }).click();
    await page.locator('.bordered-list li').filter({ hasText: '10.9.9.9' }).waitFor();
    const { stations } = await rig.admin.must('GET', '/api/stations');
    expect(stations.map((s: any) => s.ip)).toEqual([device, '10.9.9.9']);

    await enabled.getByRole('button', { name: 'Quitar' }).click();
    await enabled.waitFor({ state: 'detached' });
    await page.getByRole('tab', { name: 'Resultados' }).click();
    await page.getByRole('link', { name: 'Acta de escrutinio' }).waitFor();
    expect(await page.getByRole('link', { name: 'Descargar respaldo (.db)' }).count()).toBe(0);
    await signOut(page);
  });

  it('shows a juror three tabs, starting on Participación, and no backup link', async () => {
    const { page } = rig.browser;
    await signIn(page, rig.program.baseUrl, 'jura', 'clave-ju');
    expect(await tabNames(page)).toEqual(['Participación', 'Resultados', 'Mesa']);
    await page.getByRole('heading', { name: 'Participación' }).waitFor();
    await page.getByText('0 de 1 han votado').waitFor();
    await page.getByRole('tab', { name: 'Resultados' }).click();
    await page.getByRole('button', { name: 'Descargar resultados (CSV)' }).waitFor();
    expect(await page.getByRole('link', { name: 'Descargar respaldo (.db)' }).count()).toBe(0);
    await signOut(page);
  });
});

describe('the narrow panel', () => {
  it('keeps the status and sign-out reachable at 360 px without sideways scrolling', async () => {
    const { page } = rig.browser;
    await page.setViewportSize({ width: 360, height: 740 });
    await signIn(page, rig.program.baseUrl);
    await page.locator('.panel-topbar').getByText('Votación cerrada').waitFor();
    expect(await page.getByRole('button', { name: 'Cerrar sesión' }).isVisible()).toBe(true);
    expect(await page.locator('.panel-brand').isVisible()).toBe(false);
    for (const name of ['Candidatos', 'Votantes', 'Votación', 'Mesa', 'Usuarios', 'Elecciones']) {
      await page.getByRole('tab', { name }).click();
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth);
      expect(overflow, name).toBeLessThanOrEqual(360);
      await screenshot(page, `panel-narrow-${name.toLowerCase()}`);
    }
    await signOut(page);
  });
});
