// The opening record, the audit page's configuration verdict and history,
// and the automatic copies, against the real program in Chromium.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { signIn, useRig } from './fixtures';
import { screenshot } from './harness';

const rig = useRig({
  election: {
    title: 'Consejo estudiantil',
    positions: [
      {
        id: 'rec-p',
        name: 'Personero',
        scope: 'all',
        candidates: [{ id: 'rec-c1', name: 'Ana Ruiz' }],
      },
    ],
    students: [
      { grade: '6', course: 'A', name: 'Bruno' },
      { grade: '6', course: 'A', name: 'Clara' },
    ],
  },
});

const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true });

async function openReport(page: Page, link: string): Promise<Page> {
  const [report] = await Promise.all([
    page.context().waitForEvent('page'),
    page.getByRole('link', { name: link }).click(),
  ]);
  return report;
}

async function voteFor(studentIndex: number) {
  const roll = await rig.admin.must('GET', '/api/roll');
  await rig.admin.must('POST', '/api/vote', {
    studentId: roll.roll[studentIndex].id,
    choices: { 'rec-p': 'rec-c1' },
  });
}

describe('the record of the voting', () => {
  it('prints the opening record, copies at the close and flags a changed configuration', async () => {
    const { page } = rig.browser;
    const opening = await rig.admin.must('GET', '/api/opening');
    await signIn(page, rig.program.baseUrl, 'docente', 'clave-segura');
    await tab(page, 'Votación').click();
    const folder = join(rig.program.dir, 'respaldos');
    await page.getByText('Último respaldo automático: aún ninguno').waitFor();
    await page.getByText(folder, { exact: true }).waitFor();

    const record = await openReport(page, 'Acta de apertura');
    await record.getByRole('heading', { name: 'Acta de apertura', exact: true }).first().waitFor();
    await record.getByText('Consejo estudiantil').waitFor();
    await record.getByText('Votos en la urna: 0').waitFor();
    expect(await record.getByTestId('opening-seal').textContent()).toBe(opening.seal);
    expect(await record.locator('body').textContent()).toContain('Firma del jurado');
    expect(await record.evaluate(() => window.opener)).toBeNull();
    await screenshot(record, 'report-opening');
    await record.close();

    await voteFor(0);
    await page.getByRole('button', { name: 'Cerrar votación' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Sí, cerrar' }).click();
    await tab(page, 'Resultados').click();
    await page.getByText(/Último respaldo automático: \d\d:\d\d/).waitFor({ timeout: 10_000 });
    const copies = readdirSync(folder).filter((name) =>
      /^pelmora-\d{4}-\d\d-\d\d-\d{6}\.db$/.test(name),
    );
    expect(copies.length).toBe(1);

    let audit = await openReport(page, 'Reporte de auditoría');
    await audit.getByText('La configuración no cambió desde la apertura').waitFor();
    await audit.close();

    // Reopened after a close with a ballot, one more ballot, closed again;
    // then a candidate renamed in the file behind the program's back.
    await rig.admin.must('POST', '/api/open', { open: true });
    await voteFor(1);
    await rig.admin.must('POST', '/api/open', { open: false });
    execFileSync('sqlite3', [
      join(rig.program.dir, 'pelmora.db'),
      "UPDATE candidates SET name='Ana Ruíz' WHERE id='rec-c1'",
    ]);
    expect(existsSync(join(rig.program.dir, 'pelmora.db'))).toBe(true);

    audit = await openReport(page, 'Reporte de auditoría');
    const verdict = audit.getByText('La configuración cambió desde la apertura');
    await verdict.waitFor();
    // In the danger colour, as the report's other warnings.
    const danger = await audit.evaluate(
      () => getComputedStyle(document.querySelector('.badge-bad, .history-warning')!).color,
    );
    expect(await verdict.evaluate((e) => getComputedStyle(e).color)).toBe(danger);
    const history = audit.getByTestId('voting-history').locator('li');
    expect(await history.count()).toBe(4);
    expect(await history.nth(0).textContent()).toMatch(/Apertura .* docente0 votos/);
    expect(await history.nth(1).textContent()).toMatch(/Cierre .* docente1 votos/);
    expect(await history.nth(2).textContent()).toContain(
      'Se reabrió la votación después de un cierre con votos',
    );
    expect(await history.nth(3).textContent()).toMatch(/Cierre .*2 votos/);
    await screenshot(audit, 'report-audit-opening');
    await audit.close();
  });
});
