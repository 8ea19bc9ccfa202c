// The administrator's whole election in the browser, from naming it to the
// printed record of the count, against the real program.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import type { Download, Page, Request } from 'playwright-core';
import * as XLSX from 'xlsx';
import { beforeAll, describe, expect, it } from 'vitest';
import { openFromLink, signIn, tab, useRig } from './fixtures';
import { screenshot } from './harness';

const rig = useRig();
const consoleErrors: string[] = [];
const failedCalls = new Set<string>();

beforeAll(() => {
  const { page } = rig.browser;
  // Chromium logs every failing HTTP answer; those are checked by address below.
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource'))
      consoleErrors.push(m.text());
  });
  page.on('response', (r) => {
    if (r.status() >= 400) failedCalls.add(`${r.status()} ${new URL(r.url()).pathname}`);
  });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
});

const note = (page: Page, text: string | RegExp) =>
  page.getByRole('status').filter({ hasText: text }).waitFor();

/** A 1600x900 picture drawn by the browser itself, as PNG bytes. */
async function widePicture(page: Page): Promise<Buffer> {
  const dataUrl = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 1600;
    canvas.height = 900;
    const g = canvas.getContext('2d')!;
    g.fillStyle = '#c33';
    g.fillRect(0, 0, 1600, 900);
    g.fillStyle = '#36c';
    g.fillRect(350, 0, 900, 900);
    return canvas.toDataURL('image/png');
  });
  return Buffer.from(dataUrl.split(',')[1], 'base64');
}

function rollWorkbook(): Buffer {
  const sheet = XLSX.utils.aoa_to_sheet([
    ['Grado', 'Curso', 'Nombre', 'Apellidos'],
    [10, '1', 'José', 'Peña'],
    [10, '2', 'Lucía', 'Mora'],
    [11, '1', 'Pedro', 'Ríos'],
    [11, '2', 'Sara', 'Gil'],
  ]);
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, sheet, 'Lista');
  return XLSX.write(book, { type: 'buffer', bookType: 'xlsx' });
}

async function downloaded(page: Page, click: () => Promise<void>): Promise<Download> {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return download;
}

describe('the administrator in the panel', () => {
  it('sets up an election: name, positions, courses, candidates with a cropped photo, roll', async () => {
    const { page } = rig.browser;
    await signIn(page, rig.program.baseUrl);
    expect(await tab(page, 'Elecciones').getAttribute('aria-selected')).toBe('true');
    expect(await page.getByRole('tab').count()).toBe(10);

    await page.getByPlaceholder('Ej: Personero y Contralor 2026').fill('Gobierno Escolar 2026');
    await page.getByRole('button', { name: 'Guardar', exact: true }).click();
    await note(page, 'Nombre guardado.');
    await page.locator('.election-row.active').getByText('Gobierno Escolar 2026').waitFor();

    await tab(page, 'Cargos').click();
    await page.getByLabel('Nombre del cargo 1').fill('Personero');
    await page.getByRole('button', { name: 'Agregar cargo' }).click();
    await page.getByLabel('Nombre del cargo 2').fill('Representante de grado');
    await page.getByLabel('Alcance del cargo 2').selectOption('grade');
    await page.getByRole('button', { name: 'Guardar cargos' }).click();
    await note(page, 'Cargos guardados.');

    await tab(page, 'Grados y cursos').click();
    await page.getByLabel('Grados (rango o lista)').fill('10-11');
    await page.getByLabel('Secciones (cantidad o lista)').fill('2');
    await page.getByRole('button', { name: 'Generar' }).click();
    expect(await page.getByLabel('Curso (grado-curso)').count()).toBe(4);
    await page.getByRole('button', { name: 'Guardar cursos' }).click();
    await note(page, '4 cursos guardados');

    await tab(page, 'Candidatos').click();
    const personero = page.locator('.position-box').filter({ hasText: 'Personero' });
    await personero.getByLabel('Nombre del candidato').fill('Ana Ruiz');
    await personero.getByLabel('Foto de Ana Ruiz', { exact: true }).setInputFiles({
      name: 'ana.png',
      mimeType: 'image/png',
      buffer: await widePicture(page),
    });
    const dialog = page.getByRole('dialog', { name: 'Ajustar foto' });
    await dialog.waitFor();
    const frame = dialog.getByTestId('cropper-frame');
    const box = (await frame.boundingBox())!;
    await page.mouse.move(box.x + 100, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + 400, box.y + 300, { steps: 5 });
    await page.mouse.up();
    await screenshot(page, 'panel-cropper');
    await dialog.getByRole('button', { name: 'Usar foto' }).click();
    await dialog.waitFor({ state: 'detached' });
    const avatar = personero.locator('.avatar img');
    expect(await avatar.getAttribute('src')).toMatch(/^data:image\/jpeg;base64,/);
    const size = await avatar.evaluate((img: HTMLImageElement) => [
      img.naturalWidth,
      img.naturalHeight,
    ]);
    expect(size).toEqual([400, 400]);
    // Dragged right as far as it goes: the left edge of the picture (red) shows.
    const corner = await avatar.evaluate((img: HTMLImageElement) => {
      const c = document.createElement('canvas');
      c.width = c.height = 400;
      const g = c.getContext('2d')!;
      g.drawImage(img, 0, 0);
      return Array.from(g.getImageData(10, 200, 1, 1).data.slice(0, 3));
    });
    expect(corner[0]).toBeGreaterThan(150);
    expect(corner[2]).toBeLessThan(120);

    await personero.getByRole('button', { name: 'Agregar candidato' }).click();
    await personero.getByLabel('Nombre del candidato').nth(1).fill('Luis');
    const rep = page.locator('.position-box').filter({ hasText: 'Representante de grado' });
    await rep.getByLabel('Nombre del candidato').fill('Eva Soto');
    await rep.getByLabel('Grado de Eva Soto').selectOption('10');
    await rep.getByLabel('Curso de Eva Soto').selectOption('1');
    await rep.getByRole('button', { name: 'Agregar candidato' }).click();
    await rep.getByLabel('Nombre del candidato').nth(1).fill('Teo Vargas');
    await rep.getByLabel('Grado de Teo Vargas').selectOption('11');
    const photoRequests: Request[] = [];
    page.on('request', (r) => {
      if (new URL(r.url()).pathname.startsWith('/api/fotos/')) photoRequests.push(r);
    });
    await page.getByRole('button', { name: 'Guardar candidatos' }).click();
    await note(page, 'Candidatos guardados.');
    const stored = await rig.admin.must('GET', '/api/election');
    expect(stored.positions[1].scope).toBe('grade');
    expect(stored.positions[1].candidates.map((c: any) => [c.name, c.grade])).toEqual([
      ['Eva Soto', '10'],
      ['Teo Vargas', '11'],
    ]);
    const photo = stored.positions[0].candidates[0].photo;
    expect(photo).toMatch(/^data:image\/jpeg;base64,/);
    // Read back, the photo is an address of its own, fetched once with the
    // session's channel and shown from the page's own copy; saved again
    // unchanged, it stays the same picture.
    await expect.poll(() => avatar.getAttribute('src')).toMatch(/^blob:/);
    expect(photoRequests.map((r) => new URL(r.url()).pathname)).toEqual([
      expect.stringMatching(/^\/api\/fotos\/[0-9a-f]{64}$/),
    ]);
    expect(photoRequests[0].headers()['pelmora-channel']).toMatch(/^[\w-]{22}\.\d+\.[\w-]{22}$/);
    const shown = await avatar.evaluate(async (img: HTMLImageElement) => {
      await img.decode();
      return img.naturalWidth;
    });
    expect(shown).toBe(400);
    await personero.getByLabel('Nombre del candidato').nth(1).fill('Luis Díaz');
    await page.getByRole('button', { name: 'Guardar candidatos' }).click();
    const resaved = async () => (await rig.admin.must('GET', '/api/election')).positions[0];
    await expect
      .poll(async () => (await resaved()).candidates.map((c: any) => c.name))
      .toContain('Luis Díaz');
    expect((await resaved()).candidates[0].photo).toBe(photo);

    await tab(page, 'Votantes').click();
    const xlsxRequests: string[] = [];
    // The reader comes inside the worker that reads the file, never before.
    page.on('request', (r) => /xlsx|rollFile\.worker/.test(r.url()) && xlsxRequests.push(r.url()));
    await page.getByLabel('Archivo de votantes').setInputFiles({
      name: 'lista.xlsx',
      mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
      buffer: rollWorkbook(),
    });
    await note(page, '4 filas leídas del archivo. Revisa y pulsa Cargar votantes.');
    expect(xlsxRequests.length).toBe(1); // the reader arrives only now, in its own chunk
    expect(
      await page.getByLabel('Vista previa / edición manual (grado, curso, nombre)').inputValue(),
    ).toBe('10, 1, José Peña\n10, 2, Lucía Mora\n11, 1, Pedro Ríos\n11, 2, Sara Gil');
    await page.getByRole('button', { name: 'Cargar votantes' }).click();
    await note(page, '4 estudiantes');
    await screenshot(page, 'panel-roll');
  });

  it('opens voting, takes a vote at /votar, shows turnout, closes and reports the count', async () => {
    const { page, context } = rig.browser;
    await tab(page, 'Votación').click();
    const address = page.getByLabel('Dirección de votación');
    await expect
      .poll(() => address.textContent())
      .toMatch(new RegExp(`:${rig.program.port}/votar$`));
    const qr = page.locator('.qr-box svg');
    expect(await qr.getAttribute('width')).toBe('190');
    await page.getByRole('button', { name: 'Abrir votación' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Sí, abrir' }).click();
    await page.getByRole('button', { name: 'Cerrar votación' }).waitFor();
    await page.getByRole('navigation').getByText('Votación abierta').waitFor();
    await screenshot(page, 'panel-voting');

    const booth = await context.newPage();
    await booth.goto(rig.program.baseUrl + '/votar');
    await booth.getByLabel('Grado').selectOption('10');
    await booth.getByLabel('Curso').selectOption('1');
    await booth.getByLabel('Tu nombre').selectOption('José Peña');
    await booth.getByRole('button', { name: 'Continuar' }).click();
    await booth.getByRole('button', { name: /Ana Ruiz/ }).click();
    await booth.getByRole('button', { name: /Eva Soto/ }).click();
    await booth.getByRole('button', { name: 'Confirmar voto' }).click();
    await booth.getByRole('heading', { name: '¡Voto registrado!' }).waitFor();
    await booth.close();

    await tab(page, 'Participación').click();
    await page.getByText('1 de 4 han votado').waitFor({ timeout: 8000 });
    expect(await page.getByRole('meter', { name: '10-1' }).getAttribute('aria-valuenow')).toBe(
      '100',
    );
    await tab(page, 'Resultados').click();
    await page.getByText('La votación está abierta.').waitFor();

    await tab(page, 'Votación').click();
    await page.getByRole('button', { name: 'Cerrar votación' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Sí, cerrar' }).click();
    await page.getByRole('button', { name: 'Abrir votación' }).waitFor();

    await tab(page, 'Resultados').click();
    await page.getByRole('meter', { name: 'Ana Ruiz' }).waitFor();
    expect(await page.getByRole('meter', { name: 'Ana Ruiz' }).getAttribute('aria-valuenow')).toBe(
      '100',
    );
    await page.getByText('Grado 10').waitFor();
    await screenshot(page, 'panel-results');

    const csv = await downloaded(page, () =>
      page.getByRole('button', { name: 'Descargar resultados (CSV)' }).click(),
    );
    expect(csv.suggestedFilename()).toBe('resultados.csv');
    const csvText = readFileSync((await csv.path())!, 'utf8');
    expect(csvText).toBe(
      '\uFEFF' +
        [
          '"Cargo","Candidato","Votos"',
          '"Personero","Ana Ruiz","1"',
          '"Personero","Luis Díaz","0"',
          '"Representante de grado (Grado 10)","Eva Soto","1"',
          '"Representante de grado (Grado 11)","Teo Vargas","0"',
        ].join('\n'),
    );

    const audit = await rig.admin.must('GET', '/api/audit');
    const acta = await openFromLink(page, 'Acta de escrutinio');
    await acta.getByText('Se declara electo(a): Ana Ruiz, con 1 voto.').waitFor();
    await acta.getByText('Se declara electo(a): Eva Soto, con 1 voto.').waitFor();
    expect(await acta.evaluate(() => window.opener)).toBeNull();
    await acta.getByLabel('Nombre de la institución').fill('Colegio La Esperanza');
    await acta.locator('.acta-head').getByText('Colegio La Esperanza').waitFor();
    expect(await acta.locator('body').textContent()).toContain(audit.seal);
    await screenshot(acta, 'report-acta');
    await acta.emulateMedia({ media: 'print' });
    expect(await acta.locator('.report-toolbar').isVisible()).toBe(false);
    await acta.close();

    const report = await openFromLink(page, 'Reporte de auditoría');
    const seal = report.getByTestId('seal');
    await seal.waitFor();
    expect((await seal.textContent())?.trim()).toBe(audit.seal);
    await report.getByText('Grado 10').waitFor();
    expect(await report.locator('.badge-bad').count()).toBe(0);
    await screenshot(report, 'report-audit');
    await report.close();

    const backup = await downloaded(page, () =>
      page.getByRole('button', { name: 'Descargar respaldo (.db)' }).click(),
    );
    expect(backup.suggestedFilename()).toBe('pelmora-backup.db');
    const path = (await backup.path())!;
    expect(execFileSync('sqlite3', [path, 'PRAGMA integrity_check;']).toString().trim()).toBe('ok');
    const tables = execFileSync('sqlite3', [
      path,
      "SELECT count(*) FROM sqlite_master WHERE type='table';",
    ]);
    expect(Number(tables.toString())).toBeGreaterThan(3);
  });

  it('starts a second election with a typed catalogue and a roll from several sources', async () => {
    const { page } = rig.browser;
    await tab(page, 'Elecciones').click();
    await page.getByRole('button', { name: 'Nueva elección' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Sí, crear' }).click();
    await note(page, 'Elección nueva. Ponle nombre y guarda.');
    expect(await page.getByPlaceholder('Ej: Personero y Contralor 2026').inputValue()).toBe('');
    await page
      .locator('.election-row', { hasText: 'Gobierno Escolar 2026' })
      .getByText('1 de 4 votaron')
      .waitFor();
    await page.getByPlaceholder('Ej: Personero y Contralor 2026').fill('Segunda elección');
    await page.getByRole('button', { name: 'Guardar', exact: true }).click();
    await page.locator('.election-row.active').getByText('Segunda elección').waitFor();

    await tab(page, 'Grados y cursos').click();
    await page.getByText('o escribir a mano').click();
    await page.getByLabel('Cursos escritos a mano').fill('6, A\n6; B\n7');
    await page.getByRole('button', { name: 'Guardar cursos' }).click();
    await note(page, '2 cursos guardados');

    await tab(page, 'Votantes').click();
    const rollText = page.getByLabel('Vista previa / edición manual (grado, curso, nombre)');
    await page.getByLabel('Grado', { exact: true }).selectOption('6');
    await page.getByLabel('Curso', { exact: true }).selectOption('B');
    await page.getByLabel('Nombre', { exact: true }).fill('  Marta Gil ');
    await page.getByLabel('Nombre', { exact: true }).press('Enter');
    await note(page, 'Votante agregado a la lista. Pulsa Cargar votantes al terminar.');
    expect(await rollText.inputValue()).toBe('6, B, Marta Gil');

    // A semicolon file in the Windows code page replaces the typed lines; its
    // course "6-A" under grade 6 is course A.
    const csv = 'Grado;Curso;Nombre\r\n6;6-A;Jos\xe9 Pe\xf1a\r\n7;C;Ra\xfal\r\n';
    await page.getByLabel('Archivo de votantes').setInputFiles({
      name: 'lista.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(csv, 'latin1'),
    });
    await note(page, '2 filas leídas del archivo. Revisa y pulsa Cargar votantes.');
    expect(await rollText.inputValue()).toBe('6, A, José Peña\n7, C, Raúl');
    // Grade 7 is not in the catalogue: the load asks first, and "Cancelar" saves nothing.
    const loadRoll = page.getByRole('button', { name: 'Cargar votantes' });
    const question = page.getByRole('alertdialog', {
      name: '¿Cargar votantes en cursos que no existen?',
    });
    await loadRoll.click();
    await question.getByText('«Grados y cursos» no tiene el curso 7-C.').waitFor();
    await question.getByText('Tampoco tiene el grado 7.').waitFor();
    await screenshot(page, 'panel-roll-outside-catalogue');
    await question.getByRole('button', { name: 'Cancelar' }).click();
    await question.waitFor({ state: 'detached' });
    expect((await rig.admin.must('GET', '/api/election')).roll ?? []).toEqual([]);
    await loadRoll.click();
    await question.getByRole('button', { name: 'Cargar de todos modos' }).click();
    await note(page, /^2 estudiantes$/);
    await page.getByText('Aviso: cursos fuera del catálogo: 7-C').waitFor();

    const template = await downloaded(page, () =>
      page.getByRole('button', { name: 'Descargar plantilla .xlsx' }).click(),
    );
    expect(template.suggestedFilename()).toBe('plantilla-votantes.xlsx');
    const book = XLSX.read(readFileSync((await template.path())!));
    expect(book.SheetNames).toEqual(['Votantes']);
    const rows = XLSX.utils.sheet_to_json<string[]>(book.Sheets.Votantes, { header: 1 });
    expect(rows[0]).toEqual(['Grado', 'Curso', 'Nombre']);
    expect(rows.slice(1).map((r) => `${r[0]}-${r[1]}`)).toEqual(['11-A', '11-A', '10-B']);

    await tab(page, 'Elecciones').click();
    await page
      .locator('.election-row', { hasText: 'Gobierno Escolar 2026' })
      .getByRole('button', { name: 'Activar Gobierno Escolar 2026' })
      .click();
    const activate = page.getByRole('alertdialog', { name: '¿Activar «Gobierno Escolar 2026»?' });
    await activate
      .getByText('Los resultados de «Segunda elección» solo se verán al activarla de nuevo.')
      .waitFor();
    await activate.getByRole('button', { name: 'Sí, activar' }).click();
    await page.locator('.election-row.active').getByText('Gobierno Escolar 2026').waitFor();
    await expect
      .poll(() => page.getByPlaceholder('Ej: Personero y Contralor 2026').inputValue())
      .toBe('Gobierno Escolar 2026');
  });

  it('logged nothing but the expected refusals', () => {
    expect(consoleErrors).toEqual([]);
    // No session before signing in, and no results while a new election has
    // no title yet.
    expect([...failedCalls].sort()).toEqual(['401 /api/session', '404 /api/results']);
  });
});
