// The panel catching the teacher's slips against the real program: the look
// over the set-up before opening, the app's own confirmations, the prompt
// for unsaved changes and the locked configuration.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { signIn, tab, useRig } from './fixtures';
import { screenshot } from './harness';

const rig = useRig({
  election: {
    title: 'Consejo 2026',
    positions: [
      {
        id: 'g-per',
        name: 'Personero',
        scope: 'all',
        candidates: [{ id: 'g-ana', name: 'Ana Ruiz', grade: 'Once', course: 'A', photo: '' }],
      },
      {
        id: 'g-rep',
        name: 'Representante de grado',
        scope: 'grade',
        candidates: [{ id: 'g-leo', name: 'Leo Díaz', grade: '11', course: 'A', photo: '' }],
      },
    ],
    courses: [
      { grade: '6', name: 'A' },
      { grade: '11', name: 'A' },
    ],
    students: [
      { grade: '6', course: 'A', name: 'Sofía Gil' },
      { grade: '11', course: 'A', name: 'Tomás Vélez' },
      { grade: '11', course: 'A', name: 'Lina Mora' },
    ],
    open: false,
  },
});

const selectedTab = (page: Page) => page.getByRole('tab', { selected: true }).textContent();
const openPosts: string[] = [];

beforeAll(async () => {
  const { page } = rig.browser;
  page.on('request', (r) => {
    if (r.method() === 'POST' && new URL(r.url()).pathname === '/api/open')
      openPosts.push(r.postData() ?? '');
  });
  await signIn(page, rig.program.baseUrl);
});

async function serverOpen(): Promise<boolean> {
  const results = await rig.admin.must('GET', '/api/results');
  return results.open;
}

describe('before voting opens', () => {
  it('lists what is likely a slip, each with a way to the tab that fixes it', async () => {
    const { page } = rig.browser;
    await tab(page, 'Votación').click();
    const check = page.getByRole('region', { name: 'Antes de abrir, revisa' });
    await check
      .getByText(
        'Los estudiantes de grado 6 no verán «Representante de grado»; su voto contará en blanco para ese cargo.',
      )
      .waitFor();
    await check
      .getByText(
        '«Ana Ruiz» (Personero) tiene el grado «Once», que no está en la lista de votantes.',
      )
      .waitFor();
    await check
      .getByText('No hay puestos de votación habilitados: solo este computador podrá votar.')
      .waitFor();
    await screenshot(page, 'panel-open-check');

    await check.getByRole('listitem').filter({ hasText: 'Ana Ruiz' }).getByRole('button').click();
    expect(await selectedTab(page)).toBe('Candidatos');

    // Fixing both candidates on the server, and enabling a station, clears the list.
    await rig.admin.must('POST', '/api/election', {
      title: 'Consejo 2026',
      positions: [
        {
          id: 'g-per',
          name: 'Personero',
          scope: 'all',
          candidates: [{ id: 'g-ana', name: 'Ana Ruiz', grade: '11', course: 'A', photo: '' }],
        },
        {
          id: 'g-rep',
          name: 'Representante de grado',
          scope: 'grade',
          candidates: [
            { id: 'g-leo', name: 'Leo Díaz', grade: '11', course: 'A', photo: '' },
            { id: 'g-eva', name: 'Eva Soto', grade: '6', course: 'A', photo: '' },
          ],
        },
      ],
    });
    await rig.admin.must('POST', '/api/stations', { ip: '10.231.9.9', label: '' });
    await tab(page, 'Votación').click();
    await page.getByText('Todo listo para abrir la votación.').waitFor();
    expect(await page.getByRole('region', { name: 'Antes de abrir, revisa' }).count()).toBe(0);
  });

  it('asks before dropping unsaved edits, and the browser asks before the page is left', async () => {
    const { page } = rig.browser;
    await tab(page, 'Cargos').click();
    await page.getByLabel('Nombre del cargo 1').fill('Personera');
    await tab(page, 'Votantes').click();
    const ask = page.getByRole('alertdialog', { name: '¿Descartar los cambios sin guardar?' });
    await ask.getByRole('button', { name: 'Seguir editando' }).click();
    await ask.waitFor({ state: 'detached' });
    expect(await selectedTab(page)).toBe('Cargos');
    expect(await page.getByLabel('Nombre del cargo 1').inputValue()).toBe('Personera');

    const prompt = page.waitForEvent('dialog');
    void page.reload().catch(() => undefined); // stays on the page when dismissed
    const leave = await prompt;
    expect(leave.type()).toBe('beforeunload');
    await leave.dismiss();
    expect(await page.getByLabel('Nombre del cargo 1').inputValue()).toBe('Personera');

    await tab(page, 'Votantes').click();
    await ask.getByRole('button', { name: 'Descartar' }).click();
    await page.getByLabel('Vista previa / edición manual (grado, curso, nombre)').waitFor();
    expect(await selectedTab(page)).toBe('Votantes');
    const stored = await rig.admin.must('GET', '/api/election');
    expect(stored.positions[0].name).toBe('Personero');
  });
});

describe('opening and closing', () => {
  it('asks with the counts before opening; "Cancelar" changes nothing on the server', async () => {
    const { page } = rig.browser;
    await tab(page, 'Votación').click();
    await page.getByRole('button', { name: 'Abrir votación' }).click();
    const ask = page.getByRole('alertdialog', { name: '¿Abrir la votación?' });
    await ask.waitFor();
    for (const line of [
      'Estudiantes en la lista: 3',
      'Cargos: 2',
      'Candidatos: 3',
      'Puestos de votación habilitados: 1',
    ])
      await ask.getByText(line).waitFor();
    expect(await ask.getByText('ya tiene votos').count()).toBe(0);
    // The primary action sits on the right of the safe one.
    const cancel = (await ask.getByRole('button', { name: 'Cancelar' }).boundingBox())!;
    const confirm = (await ask.getByRole('button', { name: 'Sí, abrir' }).boundingBox())!;
    expect(confirm.x).toBeGreaterThan(cancel.x);
    await screenshot(page, 'panel-open-dialog');

    await ask.getByRole('button', { name: 'Cancelar' }).click();
    await ask.waitFor({ state: 'detached' });
    expect(openPosts).toEqual([]);
    expect(await serverOpen()).toBe(false);

    await page.getByRole('button', { name: 'Abrir votación' }).click();
    await page.keyboard.press('Escape');
    await ask.waitFor({ state: 'detached' });
    expect(openPosts).toEqual([]);

    await page.getByRole('button', { name: 'Abrir votación' }).click();
    await ask.getByRole('button', { name: 'Sí, abrir' }).click();
    await page.getByRole('button', { name: 'Cerrar votación' }).waitFor();
    expect(await serverOpen()).toBe(true);
  });

  it('asks before closing, and warns that a reopening with ballots is recorded', async () => {
    const { page } = rig.browser;
    await page.getByRole('button', { name: 'Cerrar votación' }).click();
    const close = page.getByRole('alertdialog', { name: '¿Cerrar la votación?' });
    await close.getByText('Los estudiantes ya no podrán votar.').waitFor();
    await close.getByRole('button', { name: 'Cancelar' }).click();
    await close.waitFor({ state: 'detached' });
    expect(await serverOpen()).toBe(true);

    // This computer votes through the API, so the election has a ballot.
    const roll = await rig.admin.must('GET', '/api/roll');
    await rig.admin.must('POST', '/api/vote', { studentId: roll.roll[0].id, choices: {} });

    await page.getByRole('button', { name: 'Cerrar votación' }).click();
    await close.getByRole('button', { name: 'Sí, cerrar' }).click();
    await page.getByRole('button', { name: 'Abrir votación' }).waitFor();
    expect(await serverOpen()).toBe(false);

    await page.getByRole('button', { name: 'Abrir votación' }).click();
    const reopen = page.getByRole('alertdialog', { name: '¿Abrir la votación?' });
    await reopen
      .getByText('Esta elección ya tiene votos; la reapertura quedará registrada.')
      .waitFor();
    await reopen.getByRole('button', { name: 'Cancelar' }).click();
    expect(openPosts).toEqual(['{"open":true}', '{"open":false}']);
  });
});

describe('a locked configuration', () => {
  it('shows the banner and disables every input of the set-up tabs', async () => {
    const { page } = rig.browser;
    for (const name of ['Cargos', 'Grados y cursos', 'Candidatos', 'Votantes']) {
      await tab(page, name).click();
      await page
        .getByText(
          'La configuración está bloqueada: la votación está abierta o ya tiene votos. Para otra configuración, crea una nueva elección en «Elecciones».',
        )
        .waitFor();
      const controls = page.getByRole('tabpanel').locator('input, select, textarea, button');
      expect(await controls.count()).toBeGreaterThan(0);
      const enabled = await controls.evaluateAll(
        (all) => all.filter((el) => !(el as HTMLInputElement).matches(':disabled')).length,
      );
      expect(enabled, name).toBe(0);
    }
    await screenshot(page, 'panel-locked');

    await tab(page, 'Elecciones').click();
    expect(await page.getByRole('button', { name: 'Nueva elección' }).isEnabled()).toBe(true);
  });
});
