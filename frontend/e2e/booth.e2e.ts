// The booth on the computer that runs the program (loopback is always a
// station), with an election set up through the API.
import { describe, expect, it } from 'vitest';
import { useRig } from './fixtures';
import { type Browser, screenshot } from './harness';

const rig = useRig({
  election: {
    title: 'Gobierno escolar 2026',
    positions: [
      {
        id: 'e2e-personero',
        name: 'Personero',
        scope: 'all',
        candidates: [
          { id: 'e2e-p1', name: 'Camila Ruiz', grade: '11', course: 'A' },
          { id: 'e2e-p2', name: 'Mateo Lozano', grade: '11', course: 'B' },
        ],
      },
      {
        id: 'e2e-rep',
        name: 'Representante de grado',
        scope: 'grade',
        candidates: [
          { id: 'e2e-r6', name: 'Sofía Peña', grade: '6', course: 'A' },
          { id: 'e2e-r7', name: 'Julián Mora', grade: '7', course: 'A' },
        ],
      },
    ],
    students: [
      { grade: '6', course: 'A', name: 'Ana Gómez' },
      { grade: '6', course: 'A', name: 'Bruno Díaz' },
      { grade: '7', course: 'A', name: 'Carla Ríos' },
      { grade: '7', course: 'A', name: 'Diego Paz' },
    ],
  },
});

async function identify(page: Browser['page'], grade: string, name: string) {
  await page.getByLabel('Grado').selectOption(grade);
  await page.getByLabel('Curso').selectOption('A');
  await page.getByLabel('Tu nombre').selectOption(name);
  await page.getByRole('button', { name: 'Continuar' }).click();
}

const optionNames = (page: Browser['page']) =>
  page.locator('.booth-option .booth-option-name').allTextContents();

const focusedText = (page: Browser['page']) =>
  page.evaluate(() => document.activeElement?.textContent?.trim());

describe('the booth', () => {
  it('takes a vote with a blank choice and drops the voter from the list', async () => {
    const { page } = rig.browser;
    const rollReads: string[] = [];
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/api/roll') rollReads.push(request.url());
    });
    await page.setViewportSize({ width: 820, height: 1180 }); // a tablet
    await page.goto(rig.program.baseUrl + '/votar');
    await page.getByRole('heading', { name: 'Gobierno escolar 2026' }).waitFor();
    expect(await page.getByLabel('Grado').locator('option').allTextContents()).toEqual([
      'Elige tu grado',
      '6',
      '7',
    ]);
    await screenshot(page, 'booth-identify');
    await identify(page, '6', 'Ana Gómez');

    await page.getByText('Cargo 1 de 2').waitFor();
    await page.getByRole('heading', { name: 'Personero' }).waitFor();
    await screenshot(page, 'booth-voting');
    await page.getByRole('button', { name: /Camila Ruiz/ }).click();

    await page.getByRole('heading', { name: 'Representante de grado' }).waitFor();
    expect(await optionNames(page)).toEqual(['Sofía Peña', 'Voto en blanco']);
    await page.getByRole('button', { name: 'Voto en blanco' }).click();

    await page.getByRole('heading', { name: 'Revisa tu voto' }).waitFor();
    expect(await page.locator('.booth-review li').allInnerTexts()).toEqual([
      expect.stringContaining('Camila Ruiz · 11-A'),
      expect.stringContaining('Voto en blanco'),
    ]);
    await screenshot(page, 'booth-review');
    // Changing one position comes straight back to the review.
    await page.getByRole('button', { name: 'Cambiar Personero' }).click();
    await page.getByRole('button', { name: /Camila Ruiz/, pressed: true }).waitFor();
    await page.getByRole('button', { name: /Mateo Lozano/ }).click();
    await page.getByRole('heading', { name: 'Revisa tu voto' }).waitFor();
    expect(
      (await rig.admin.must('GET', '/api/participation')).voted,
      'nothing is sent before the confirmation',
    ).toBe(0);
    await page.getByRole('button', { name: 'Confirmar voto' }).click();

    await page.getByRole('heading', { name: '¡Voto registrado!' }).waitFor();
    await screenshot(page, 'booth-done');
    await page.getByRole('heading', { name: 'Puesto listo' }).waitFor({ timeout: 6000 });
    await screenshot(page, 'booth-waiting');
    // Meanwhile Diego votes at another station: this booth learns it from the
    // marks alone, and no longer offers him.
    const { roll } = await rig.admin.must('GET', '/api/roll');
    const diego = roll.find((s: { name: string }) => s.name === 'Diego Paz');
    await rig.admin.must('POST', '/api/vote', { studentId: diego.id, choices: {} });
    await page.getByRole('button', { name: 'Comenzar' }).click();

    await page.getByLabel('Grado').selectOption('6');
    await page.getByLabel('Curso').selectOption('A');
    expect(await page.getByLabel('Tu nombre').locator('option').allTextContents()).toEqual([
      'Elige tu nombre',
      'Bruno Díaz',
    ]);
    await page.getByLabel('Grado').selectOption('7');
    await page.getByLabel('Curso').selectOption('A');
    expect(await page.getByLabel('Tu nombre').locator('option').allTextContents()).toEqual([
      'Elige tu nombre',
      'Carla Ríos',
    ]);
    expect(rollReads, 'the whole roll is read once, at the start').toHaveLength(1);

    const participation = await rig.admin.must('GET', '/api/participation');
    expect(participation.voted).toBe(2);
  });

  it('shows a per-grade position with only the candidates of the student grade', async () => {
    const { page } = rig.browser;
    await identify(page, '7', 'Carla Ríos');
    await page.getByRole('button', { name: /Mateo Lozano/ }).click();
    await page.getByRole('heading', { name: 'Representante de grado' }).waitFor();
    expect(await optionNames(page)).toEqual(['Julián Mora', 'Voto en blanco']);
    // Keyboard alone: the new position's heading has the focus, then "Escuchar", then the options.
    await page.keyboard.press('Tab');
    expect(await focusedText(page)).toBe('Escuchar');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Revisa tu voto' }).waitFor();
    await page.getByRole('button', { name: 'Confirmar voto' }).click();
    await page.getByRole('heading', { name: '¡Voto registrado!' }).waitFor();

    await rig.admin.must('POST', '/api/open', { open: false });
    const { results } = await rig.admin.must('GET', '/api/results');
    const [personero, representante] = results;
    expect(personero.candidates.map((c: any) => [c.name, c.count]).sort()).toEqual([
      ['Camila Ruiz', 0],
      ['Mateo Lozano', 2],
    ]);
    expect(representante.blank).toBe(2); // Diego's ballot, cast blank by the first test, and this one
    expect(
      representante.groups.map((g: any) => [g.grade, g.candidates.map((c: any) => c.count)]),
    ).toEqual([
      ['6', [0]],
      ['7', [1]],
    ]);
  });

  it('reads the ballot aloud, and starts over by itself when a student walks away from a phone', async () => {
    await rig.admin.must('POST', '/api/open', { open: true }); // closed for the count above
    const page = await rig.browser.context.newPage();
    // Records what would be spoken instead of speaking it.
    await page.addInitScript(() => {
      const spoken: { text: string; lang: string }[] = [];
      (window as any).spoken = spoken;
      Object.defineProperty(window, 'speechSynthesis', {
        value: {
          cancel: () => undefined,
          getVoices: () => [],
          speak: (u: SpeechSynthesisUtterance) => spoken.push({ text: u.text, lang: u.lang }),
        },
      });
    });
    await page.setViewportSize({ width: 360, height: 740 }); // a phone
    await page.clock.install();
    await page.goto(rig.program.baseUrl + '/votar');
    await identify(page, '6', 'Bruno Díaz');
    await page.getByRole('button', { name: /Camila Ruiz/ }).click();
    await page.clock.runFor(700);
    await page.getByRole('heading', { name: 'Representante de grado' }).waitFor();
    await page.getByRole('button', { name: 'Escuchar' }).click();
    expect(await page.evaluate(() => (window as any).spoken)).toEqual(
      ['Representante de grado', 'Sofía Peña, 6-A', 'Voto en blanco'].map((text) => ({
        text,
        lang: 'es-CO',
      })),
    );

    await page.clock.fastForward(90_000);
    const question = page.getByRole('alertdialog', { name: '¿Sigues ahí?' });
    await question.waitFor();
    await page.getByText('20', { exact: true }).waitFor();
    // The question, and the screen below it, fit the phone: nothing scrolls sideways.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBe(360);
    await screenshot(page, 'booth-still-there');
    await page.clock.fastForward(20_000);
    await question.waitFor({ state: 'detached' });
    await page.getByLabel('Grado').waitFor();
    expect(await page.getByLabel('Grado').inputValue()).toBe('');
    expect(await page.getByLabel('Tu nombre').isDisabled()).toBe(true);
    expect((await rig.admin.must('GET', '/api/participation')).voted).toBe(3);
    await page.close();
  });
});
