// A running vote against the real program: the panel refuses to change the
// election while voting is open, and the school's name, typed in «Elecciones»
// or on the count record, comes back on every printed page.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { signIn, tab, useRig } from './fixtures';
import { screenshot, setUpElection } from './harness';

const rig = useRig();

// Position and candidate ids are unique across elections.
const position = (prefix: string) => ({
  id: `${prefix}-per`,
  name: 'Personero',
  scope: 'all',
  candidates: [{ id: `${prefix}-ana`, name: 'Ana Ruiz', grade: '11', course: 'A', photo: '' }],
});
const students = [{ grade: '11', course: 'A', name: 'Lina Mora' }];

beforeAll(async () => {
  await setUpElection(rig.admin, {
    title: 'Elección anterior',
    positions: [position('old')],
    students,
    open: false,
  });
  await setUpElection(rig.admin, {
    title: 'Consejo 2026',
    positions: [position('now')],
    students,
  });
  await signIn(rig.browser.page, rig.program.baseUrl);
});

const closeFirst = (page: Page) =>
  page.getByRole('alertdialog', { name: 'Cierra la votación antes de cambiar de elección.' });

async function activeTitle(): Promise<string> {
  const { elections } = await rig.admin.must('GET', '/api/elections');
  return elections.find((e: { active: boolean }) => e.active).title;
}

describe('while voting is open', () => {
  it('"Nueva elección" and "Activar" only say to close the voting first', async () => {
    const { page } = rig.browser;
    await tab(page, 'Elecciones').click();
    await page.getByRole('button', { name: 'Activar Elección anterior' }).waitFor();

    await page.getByRole('button', { name: 'Nueva elección' }).click();
    await closeFirst(page).getByRole('button', { name: 'Entendido' }).click();
    await closeFirst(page).waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Activar Elección anterior' }).click();
    await closeFirst(page).waitFor();
    expect(await closeFirst(page).getByRole('button').count()).toBe(1);
    await page.keyboard.press('Escape');

    expect((await rig.admin.must('GET', '/api/results')).open).toBe(true);
    expect(await activeTitle()).toBe('Consejo 2026');
  });

  it('once closed, "Votación" says so first and "Nueva elección" asks in the app\'s own dialog', async () => {
    const { page } = rig.browser;
    const { roll } = await rig.admin.must('GET', '/api/roll');
    await rig.admin.must('POST', '/api/vote', { studentId: roll[0].id, choices: {} });
    await rig.admin.must('POST', '/api/open', { open: false });
    await tab(page, 'Votación').click();
    const closed = page.getByRole('status').filter({ hasText: 'La votación está cerrada.' });
    await closed.waitFor({ timeout: 10_000 });
    // It leads the tab, above the voting address; the look over the set-up,
    // which matters only for a reopening, is folded away.
    const address = page.getByLabel('Dirección de votación');
    expect((await closed.boundingBox())!.y).toBeLessThan((await address.boundingBox())!.y);
    const check = page.getByRole('region', { name: 'Antes de abrir, revisa' });
    expect(await check.isVisible()).toBe(false);
    await screenshot(page, 'panel-voting-closed');
    await page.getByText('Antes de volver a abrir la votación').click();
    await check.waitFor();
    await closed.getByRole('button', { name: 'Ver «Resultados»' }).click();
    await page.getByRole('tab', { name: 'Resultados', selected: true }).waitFor();
    await tab(page, 'Elecciones').click();
    await page.getByRole('button', { name: 'Nueva elección' }).click();
    const ask = page.getByRole('alertdialog', {
      name: '¿Crear una elección nueva? La actual queda en el historial.',
    });
    await ask.getByRole('button', { name: 'Cancelar' }).click();
    expect(await activeTitle()).toBe('Consejo 2026');
  });
});

describe('the school name', () => {
  it('is typed in «Elecciones» and printed on the opening record', async () => {
    const { page } = rig.browser;
    const name = 'Colegio Simón Bolívar';
    await page.goto(rig.program.baseUrl + '/');
    await tab(page, 'Elecciones').click();
    await page.getByLabel('Nombre de la institución').fill(name);
    await page.getByRole('button', { name: 'Guardar institución' }).click();
    await page.getByText('Institución guardada.').waitFor();
    await screenshot(page, 'panel-elections');
    await page.goto(rig.program.baseUrl + '/apertura');
    await page.locator('.acta-head').getByText(name, { exact: true }).waitFor();
  });

  it('is typed once on the count record and printed on every record after a reload', async () => {
    const { page } = rig.browser;
    const name = 'Institución Educativa San José';
    await page.goto(rig.program.baseUrl + '/acta');
    await page.getByLabel('Nombre de la institución').fill(name);
    await page.getByRole('button', { name: 'Guardar nombre' }).click();
    await page.getByText('Guardado.').waitFor();

    for (const path of ['/acta', '/apertura', '/auditoria']) {
      await page.goto(rig.program.baseUrl + path);
      await page.locator('.report-card').getByText(name, { exact: true }).waitFor();
    }
    expect(await page.getByLabel('Nombre de la institución').count()).toBe(0);
    await page.goto(rig.program.baseUrl + '/acta');
    await expect.poll(() => page.getByLabel('Nombre de la institución').inputValue()).toBe(name);
  });
});
