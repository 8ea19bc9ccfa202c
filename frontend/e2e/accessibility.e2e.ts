// Every screen that a teacher or a student uses, checked with axe-core in the
// real Chromium against the real program: no violation of impact "serious"
// or "critical".
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { seriousViolations } from './axe';
import { signIn, useFirstRun } from './fixtures';
import { type ApiClient, adminAccount, setUpElection } from './harness';

const rig = useFirstRun();
let admin: ApiClient;

/** Fails with the list of what axe found on the screen now shown. */
async function expectAccessible(page: Page, screen: string) {
  expect(await seriousViolations(page), screen).toEqual([]);
}

describe('accessibility of every screen', () => {
  it('the sign-in screen in its four modes', async () => {
    const { page } = rig.browser;
    await page.goto(rig.program.baseUrl + '/');
    await page.getByRole('heading', { name: 'Crea tu cuenta' }).waitFor();
    await expectAccessible(page, 'create');
    await page.getByLabel('Usuario').fill(adminAccount.user);
    await page.getByLabel('Clave', { exact: true }).fill(adminAccount.password);
    await page.getByRole('button', { name: 'Crear cuenta' }).click();
    await page.getByRole('heading', { name: 'Guarda tu clave maestra' }).waitFor();
    await expectAccessible(page, 'recovery code');
    await page.getByRole('button', { name: 'Ya lo guardé, continuar' }).click();
    await page.getByRole('heading', { name: 'Ingresar' }).waitFor();
    await expectAccessible(page, 'login');
    await page.getByRole('button', { name: 'Olvidé mi clave' }).click();
    await page.getByRole('heading', { name: 'Recuperar clave' }).waitFor();
    await expectAccessible(page, 'recover');

    admin = rig.program.api();
    await admin.must('POST', '/api/login', adminAccount);
    await setUpElection(admin, {
      title: 'Gobierno escolar',
      positions: [
        {
          id: 'ax-per',
          name: 'Personero',
          scope: 'all',
          candidates: [
            { id: 'ax-ana', name: 'Ana Ruiz', grade: '11', course: 'A' },
            { id: 'ax-luis', name: 'Luis Mora', grade: '11', course: 'A' },
          ],
        },
        {
          id: 'ax-rep',
          name: 'Representante de grado',
          scope: 'grade',
          candidates: [{ id: 'ax-leo', name: 'Leo Díaz', grade: '11', course: 'A' }],
        },
      ],
      courses: [{ grade: '11', name: 'A' }],
      students: [
        { grade: '11', course: 'A', name: 'Tomás Vélez' },
        { grade: '6', course: 'B', name: 'Sofía Gil' },
      ],
      open: false,
    });
  });

  it('every tab of the panel, the check before opening and its dialog', async () => {
    const { page } = rig.browser;
    await signIn(page, rig.program.baseUrl);
    const tabs = page.getByRole('tab');
    for (const name of await tabs.allTextContents()) {
      await page.getByRole('tab', { name, exact: true }).click();
      await page.getByRole('heading', { level: 1, name }).waitFor();
      await expectAccessible(page, name);
    }
    await page.getByRole('tab', { name: 'Votantes' }).click();
    await page.getByLabel(/Vista previa/).fill('77, 1, Luis Díaz');
    await page.getByRole('button', { name: 'Cargar votantes' }).click();
    await page.getByRole('alertdialog').waitFor();
    await expectAccessible(page, 'roll with a course the catalogue lacks');
    await page.getByRole('button', { name: 'Cancelar' }).click();
    // The jury's table as a phone shows it once the program stops answering.
    await page.getByRole('tab', { name: 'Mesa' }).click();
    await page.getByRole('button', { name: 'Descartar' }).click();
    await page.route('**/api/**', (route) => route.abort('connectionreset'));
    await page.getByText('Sin conexión con Pelmora', { exact: false }).waitFor({ timeout: 8000 });
    await expectAccessible(page, 'jury table, connection lost');
    await page.unroute('**/api/**');
    await page.getByRole('tab', { name: 'Votación' }).click();
    await page.getByRole('region', { name: 'Antes de abrir, revisa' }).waitFor();
    await expectAccessible(page, 'check before opening');
    await page.getByRole('button', { name: 'Abrir votación' }).click();
    await page.getByRole('alertdialog').waitFor();
    await expectAccessible(page, 'opening dialog');
    await page.getByRole('button', { name: 'Sí, abrir' }).click();
    await page.getByRole('button', { name: 'Cerrar votación' }).waitFor();
    await page.getByRole('tab', { name: 'Cargos' }).click();
    await page.getByText('La configuración está bloqueada', { exact: false }).waitFor();
    await expectAccessible(page, 'locked configuration');
  });

  it('the booth from the waiting screen to the next student', async () => {
    const booth = await rig.browser.context.newPage();
    try {
      await admin.must('POST', '/api/open', { open: false });
      await booth.goto(rig.program.baseUrl + '/votar');
      await booth.getByRole('heading', { name: 'La votación no está abierta' }).waitFor();
      await expectAccessible(booth, 'closed');

      await admin.must('POST', '/api/open', { open: true });
      await booth.getByLabel('Grado').waitFor({ timeout: 8000 });
      await expectAccessible(booth, 'identify');
      await booth.getByLabel('Grado').selectOption('11');
      await booth.getByLabel('Curso').selectOption('A');
      await booth.getByLabel('Tu nombre').selectOption('Tomás Vélez');
      await booth.getByRole('button', { name: 'Continuar' }).click();
      await booth.getByRole('heading', { name: 'Personero' }).waitFor();
      await expectAccessible(booth, 'voting');
      // The candidate's initial and course are no part of the button's name.
      await booth.getByRole('button', { name: 'Ana Ruiz · 11-A', exact: true }).waitFor();
      await booth.getByRole('button', { name: 'Voto en blanco', exact: true }).waitFor();
      await booth.getByRole('button', { name: /Ana Ruiz/ }).click();
      await booth.getByRole('button', { name: /Leo Díaz/ }).click();
      await booth.getByRole('heading', { name: 'Revisa tu voto' }).waitFor();
      await expectAccessible(booth, 'review');
      await booth.getByRole('button', { name: 'Confirmar voto' }).click();
      await booth.getByRole('heading', { name: '¡Voto registrado!' }).waitFor();
      await expectAccessible(booth, 'done');
      await booth.getByRole('button', { name: 'Comenzar' }).waitFor({ timeout: 8000 });
      await expectAccessible(booth, 'waiting');
    } finally {
      await booth.close();
    }
  });

  it('the results with a tie, the closed voting, the count record and the audit report', async () => {
    // Ana's vote in the booth, and Luis's now: a tie for the first place.
    const { roll } = await admin.must('GET', '/api/roll');
    const sofia = roll.find((s: { name: string }) => s.name === 'Sofía Gil');
    await admin.must('POST', '/api/vote', {
      studentId: sofia.id,
      choices: { 'ax-per': 'ax-luis' },
    });
    await admin.must('POST', '/api/open', { open: false });
    const { page } = rig.browser;
    await page.getByRole('tab', { name: 'Resultados' }).click();
    await page.getByText('Empate en el primer lugar', { exact: false }).waitFor({ timeout: 8000 });
    await expectAccessible(page, 'results with a tie');
    await page.getByRole('tab', { name: 'Votación' }).click();
    await page.getByText('Antes de volver a abrir la votación').click();
    await page.getByRole('region', { name: 'Antes de abrir, revisa' }).waitFor();
    await expectAccessible(page, 'closed voting');
    const report = await rig.browser.context.newPage();
    try {
      await report.goto(rig.program.baseUrl + '/acta');
      await report.getByText('Acta de Escrutinio', { exact: false }).first().waitFor();
      await report.getByText('Empate en el primer lugar', { exact: false }).waitFor();
      await expectAccessible(report, '/acta');
      await report.goto(rig.program.baseUrl + '/auditoria');
      await report.getByTestId('seal').waitFor();
      await expectAccessible(report, '/auditoria');
    } finally {
      await report.close();
    }
  });
});
