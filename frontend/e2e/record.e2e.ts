// The opening record, the audit page's configuration verdict and history,
// and the automatic copies, against the real program in Chromium.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { openFromLink, signIn, tab, useRig } from './fixtures';
import { artifactsDir, screenshot, setUpElection } from './harness';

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
    await signIn(page, rig.program.baseUrl);
    await tab(page, 'Votación').click();
    const folder = join(rig.program.dir, 'respaldos');
    await page.getByText('Último respaldo automático: aún ninguno').waitFor();
    await page.getByText(folder, { exact: true }).waitFor();

    const record = await openFromLink(page, 'Acta de apertura');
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

    let audit = await openFromLink(page, 'Reporte de auditoría');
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

    audit = await openFromLink(page, 'Reporte de auditoría');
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
    expect(await history.nth(1).textContent()).toMatch(/Cierre .* docente1 voto$/);
    expect(await history.nth(2).textContent()).toContain(
      'Se reabrió la votación después de un cierre con votos',
    );
    expect(await history.nth(3).textContent()).toMatch(/Cierre .*2 votos/);
    await screenshot(audit, 'report-audit-opening');
    await audit.close();
  });
});

// The headings the audit report prints, each of which must go with what it heads.
const auditHeadings = [
  'Cuadre general',
  'Participación por curso',
  'Resultados por cargo (mayoría simple)',
  'Hitos del proceso',
  'Secreto del voto',
  'Sello de integridad',
  'Acta de apertura',
  'Historial de la votación',
];

describe('the printed audit report', () => {
  it('numbers its pages, heads each with the title and leaves no heading at a foot', async () => {
    const title = 'Elección del consejo estudiantil 2027';
    // Enough courses for the report to run over two pages.
    const students = Array.from({ length: 48 }, (_, i) => ({
      grade: String(6 + (i % 6)),
      course: String(1 + Math.floor(i / 6)),
      name: `Estudiante ${i + 1}`,
    }));
    await rig.admin.must('POST', '/api/open', { open: false });
    await setUpElection(rig.admin, {
      title,
      positions: [
        {
          id: 'prn-p',
          name: 'Personero',
          scope: 'all',
          candidates: [{ id: 'prn-c1', name: 'Luisa Fernanda Ríos' }],
        },
      ],
      students,
    });
    const { roll } = await rig.admin.must('GET', '/api/roll');
    await rig.admin.must('POST', '/api/vote', {
      studentId: roll[0].id,
      choices: { 'prn-p': 'prn-c1' },
    });
    await rig.admin.must('POST', '/api/open', { open: false });

    // A sealed sign-in sets no cookie: the session's channel is in the page's storage.
    const { context, page: panel } = rig.browser;
    await panel.goto(rig.program.baseUrl + '/');
    const signInForm = panel.getByRole('heading', { name: 'Ingresar' });
    await panel.getByRole('tablist').or(signInForm).waitFor();
    if (await signInForm.isVisible()) {
      await signIn(panel, rig.program.baseUrl);
    }
    const page = await context.newPage();
    const dir = mkdtempSync(join(tmpdir(), 'audit-pdf-'));
    try {
      await page.goto(rig.program.baseUrl + '/auditoria');
      await page.getByTestId('seal').waitFor();
      await page.getByTestId('voting-history').waitFor();
      // Paper of several heights moves every break to another place.
      for (const height of [297, 240, 265, 215]) {
        const pdf = join(dir, `audit-${height}.pdf`);
        await page.pdf({ path: pdf, width: '210mm', height: `${height}mm` });
        const pages = execFileSync('pdftotext', ['-layout', pdf, '-'])
          .toString()
          .split('\f')
          .filter((text) => text.trim() !== '');
        expect(pages.length, `${height} mm`).toBeGreaterThan(1);
        pages.forEach((text, i) => {
          const lines = text
            .split('\n')
            .map((line) => line.trim())
            .filter((line) => line !== '');
          const where = `${height} mm, page ${i + 1}`;
          expect(lines[0], where).toBe(title);
          expect(lines.at(-1), where).toBe(`Página ${i + 1} de ${pages.length}`);
          expect(auditHeadings, where).not.toContain(lines.at(-2));
        });
        if (height === 297) {
          mkdirSync(artifactsDir, { recursive: true });
          execFileSync('pdftoppm', [
            '-png',
            '-r',
            '50',
            pdf,
            join(artifactsDir, 'report-audit-print'),
          ]);
        }
      }
    } finally {
      await page.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
