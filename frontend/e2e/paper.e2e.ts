// The paper half of the day in Chromium against the real program: the
// tarjetón printed from «Votación», a booth's vote, a student marked at
// «Mesa» as voting on paper, the close, the paper count typed in
// «Resultados», and the acta that adds both.
import { describe, expect, it } from 'vitest';
import { openFromLink, signIn, tab, useRig } from './fixtures';
import { printout, screenshot } from './harness';

const rig = useRig({
  election: {
    title: 'Gobierno escolar',
    positions: [
      {
        id: 'pap-per',
        name: 'Personero',
        scope: 'all',
        candidates: [
          { id: 'pap-ana', name: 'Ana Ruiz' },
          { id: 'pap-beto', name: 'Beto Díaz' },
        ],
      },
    ],
    students: [
      { grade: '6', course: 'A', name: 'Bruno' },
      { grade: '6', course: 'A', name: 'Clara' },
      { grade: '6', course: 'A', name: 'Diana' },
    ],
  },
});

describe('paper votes', () => {
  it('a booth vote and a vote on paper make one count in the acta', async () => {
    const { page } = rig.browser;
    const roll = await rig.admin.must('GET', '/api/roll');
    await rig.admin.must('POST', '/api/vote', {
      studentId: roll.roll[0].id,
      choices: { 'pap-per': 'pap-ana' },
    });
    await signIn(page, rig.program.baseUrl);

    await tab(page, 'Votación').click();
    const tarjeton = await openFromLink(page, 'Imprimir tarjetón');
    await tarjeton.getByText('Marca una sola casilla por cargo.').waitFor();
    await tarjeton.getByText('Voto en blanco').waitFor();
    await printout(tarjeton, 'tarjeton');
    await tarjeton.close();

    await tab(page, 'Mesa').click();
    const clara = page.locator('li', { hasText: 'Clara' });
    await clara.getByRole('button', { name: 'Votó en papel' }).click();
    const ask = page.getByRole('alertdialog');
    await ask.getByText('¿Marcar a Clara como votante en papel?').waitFor();
    await ask.getByText('Entrega el tarjetón y deposítalo en la urna.').waitFor();
    await ask.getByRole('button', { name: 'Sí, votó en papel' }).click();
    await clara.locator('.pill', { hasText: 'Votó en papel' }).waitFor();
    expect(await clara.getByRole('button').count()).toBe(0);
    await page.locator('li', { hasText: 'Bruno' }).getByText('Ya votó').waitFor();

    await tab(page, 'Votación').click();
    await page.getByRole('button', { name: 'Cerrar votación' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Sí, cerrar' }).click();
    await tab(page, 'Resultados').click();
    const count = page.getByRole('region', { name: 'Votos en papel' });
    const personero = count.getByRole('group', { name: /Personero/ });
    await personero.getByLabel('Beto Díaz').fill('2');
    await count.getByRole('button', { name: 'Guardar conteo en papel' }).click();
    await count
      .getByText('El conteo en papel de «Personero» suma 2 votos, pero hay 1 votante en papel')
      .waitFor();
    await personero.getByLabel('Beto Díaz').fill('1');
    await personero.getByLabel('En blanco').fill('0');
    await count.getByRole('button', { name: 'Guardar conteo en papel' }).click();
    await count.getByText('Conteo en papel guardado.').waitFor();
    await page.getByText('Votos en urna electrónica: 1 · Votos en papel: 1').waitFor();
    await screenshot(page, 'paper-count');

    const acta = await openFromLink(page, 'Acta de escrutinio');
    await acta.getByText('Votos en urna electrónica: 1 · Votos en papel: 1').waitFor();
    const rows = acta.locator('.count-table li');
    expect(await rows.allTextContents()).toEqual([
      'Ana Ruizurna 1 · papel 01',
      'Beto Díazurna 0 · papel 11',
    ]);
    await acta.getByText('Empate en el primer lugar con 1 voto.', { exact: false }).waitFor();
    await screenshot(acta, 'paper-acta');
    await acta.close();

    const audit = await openFromLink(page, 'Reporte de auditoría');
    await audit.getByText('Votos en urna electrónica: 1 · Votos en papel: 1').waitFor();
    await audit
      .getByTestId('voting-history')
      .getByText(/Conteo en papel/)
      .waitFor();
    expect(await audit.locator('.badge-bad').count()).toBe(0);
    await screenshot(audit, 'paper-audit');
  });
});
