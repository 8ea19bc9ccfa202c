// A rehearsal of the day with a booth that is a device of the school
// network: started from «Votación», voted in under its band, ended, shown as
// the rehearsal's, erased after the app's own question, and then the real
// opening from an empty ballot box.
import { describe, expect, it } from 'vitest';
import { signIn, tab, useLocalBrowser, useRigOnNetwork } from './fixtures';
import { screenshot } from './harness';
import { canCreateNetwork } from './netns';

const band = 'SIMULACRO · este voto no cuenta';

const rig = useRigOnNetwork({
  election: {
    title: 'Gobierno escolar 2026',
    positions: [
      {
        id: 'sim-per',
        name: 'Personero',
        scope: 'all',
        candidates: [
          { id: 'sim-c1', name: 'Lina Ortiz' },
          { id: 'sim-c2', name: 'Pablo Ruiz' },
        ],
      },
    ],
    students: [
      { grade: '9', course: 'A', name: 'Marta Gil' },
      { grade: '9', course: 'A', name: 'Nico Vela' },
    ],
    open: false,
  },
});

const openPanel = useLocalBrowser();

describe.skipIf(!canCreateNetwork())('a rehearsal before the day', () => {
  it('votes at a booth under its band, is erased, and the day opens from zero', async () => {
    const { browser, program, admin, network } = rig;
    const booth = browser.page;
    await admin.must('POST', '/api/stations', { ip: network.clientAddress, label: 'Aula 9' });
    await booth.goto(`http://${network.hostAddress}:${program.port}/votar`);
    await booth.getByRole('heading', { name: 'La votación no está abierta' }).waitFor();

    const panel = await openPanel();
    const { page } = panel;
    await signIn(page, program.baseUrl);
    await tab(page, 'Votación').click();
    await page.getByText(/^Ensaya la votación con los puestos/).waitFor();
    await page.getByRole('button', { name: 'Iniciar simulacro' }).click();
    await page
      .getByRole('alertdialog')
      .getByRole('button', { name: 'Sí, iniciar simulacro' })
      .click();
    await page.locator('.panel-status:visible', { hasText: 'Simulacro en curso' }).waitFor();
    await expect(page.getByRole('button', { name: 'Abrir votación' }).count()).resolves.toBe(0);

    // The booth finds voting open, and says on every screen that it is a rehearsal.
    await booth.getByLabel('Grado').waitFor({ timeout: 8000 });
    await booth.getByText(band).waitFor();
    await booth.getByLabel('Grado').selectOption('9');
    await booth.getByLabel('Curso').selectOption('A');
    await booth.getByLabel('Tu nombre').selectOption('Marta Gil');
    await booth.getByRole('button', { name: 'Continuar' }).click();
    await booth.getByRole('button', { name: /Pablo Ruiz/ }).click();
    await booth.getByRole('heading', { name: 'Revisa tu voto' }).waitFor();
    await booth.getByText(band).waitFor();
    await screenshot(booth, 'rehearsal-booth-review');
    await booth.getByRole('button', { name: 'Confirmar voto' }).click();
    await booth.getByRole('heading', { name: '¡Voto registrado!' }).waitFor();
    await booth.getByText(band).waitFor();

    await page.getByRole('button', { name: 'Terminar simulacro' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Sí, terminar' }).click();
    await page.getByText('El simulacro terminó con 1 voto de prueba.').waitFor();
    await tab(page, 'Resultados').click();
    await page.getByRole('heading', { name: 'Resultados del simulacro' }).waitFor();
    await screenshot(page, 'rehearsal-results');

    // Its count prints with the word across the page.
    const acta = await panel.context.newPage();
    await acta.goto(program.baseUrl + '/acta');
    await acta.getByRole('heading', { name: 'Acta de Escrutinio' }).waitFor();
    expect(await acta.locator('.rehearsal-watermark').textContent()).toBe('SIMULACRO');
    await acta.close();

    await tab(page, 'Votación').click();
    await page.getByRole('button', { name: 'Borrar simulacro' }).click();
    const ask = page.getByRole('alertdialog');
    await ask.getByText(/Se borra su voto de prueba/).waitFor();
    await screenshot(page, 'rehearsal-erase-question');
    await ask.getByRole('button', { name: 'Sí, borrar' }).click();
    await page.getByText('Simulacro borrado: 1 voto de prueba. La urna está vacía.').waitFor();
    expect((await admin.must('GET', '/api/participation')).voted).toBe(0);

    // The day itself: its opening record starts from an empty ballot box.
    await page.getByRole('button', { name: 'Abrir votación' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Sí, abrir' }).click();
    await page.locator('.panel-status:visible', { hasText: 'Votación abierta' }).waitFor();
    const record = await panel.context.newPage();
    await record.goto(program.baseUrl + '/apertura');
    await record.getByText('Votos en la urna: 0').waitFor();
    await record
      .getByText(/^Antes de la apertura se hizo un simulacro de 1 voto, borrado a las \d\d:\d\d\.$/)
      .waitFor();
    await screenshot(record, 'rehearsal-opening-record');

    // The booth drops its band, and Marta may vote for real.
    await booth.getByText(band).waitFor({ state: 'detached', timeout: 15_000 });
    expect((await admin.must('GET', '/api/roll')).roll[0].hasVoted).toBe(false);
  });
});
