// The booth and the jury's «Mesa» in each engine a school's devices run:
// Chromium (classroom computers, Android tablets), Firefox ESR and WebKitGTK
// (Safari's engine, as on iPads), against the real program. One scenario,
// run in each engine through its own driver (engines.ts).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type Engine, type EngineName, type EnginePage, launchEngine } from './engines';
import {
  type ApiClient,
  type Program,
  setUpElection,
  signedInAdmin,
  startProgram,
} from './harness';

interface Query {
  role: 'button' | 'heading' | 'field' | 'text';
  /** A regular expression's source, matched against the text a person reads. */
  name: string;
  /** Only inside the first element of `css` that contains `text`. */
  within?: { css: string; text: string };
}

// Runs in the page: the first visible element that a person would call by
// that role and name (a button only once it can be pressed).
function findInPage(query: Query): Element | null {
  const name = new RegExp(query.name);
  const textOf = (element: Element) =>
    (element.getAttribute('aria-label') ?? element.textContent ?? '').replace(/\s+/g, ' ').trim();
  const scope = query.within
    ? Array.from(document.querySelectorAll(query.within.css)).find((element) =>
        (element.textContent ?? '').includes(query.within!.text),
      )
    : document.body;
  if (!scope) return null;
  if (query.role === 'field') {
    for (const label of Array.from(scope.querySelectorAll('label')))
      if (name.test(textOf(label)) && label.control) return label.control;
    return (
      Array.from(scope.querySelectorAll('[aria-label]')).find((element) =>
        name.test(element.getAttribute('aria-label')!),
      ) ?? null
    );
  }
  const selector = { button: 'button', heading: 'h1, h2, h3, h4, h5, h6', text: '*' }[query.role];
  for (const element of Array.from(scope.querySelectorAll(selector))) {
    if (element.getClientRects().length === 0) continue;
    if (query.role === 'button' && (element as HTMLButtonElement).disabled) continue;
    if (query.role === 'text' && element.children.length > 0) continue;
    if (name.test(textOf(element))) return element;
  }
  return null;
}

const exactly = (text: string) => `^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;

/** Waits, bounded in time, for what a person would see or press. */
async function find(page: EnginePage, query: Query, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = await page.element(findInPage, query);
    if (found) return found;
    if (Date.now() > deadline) {
      const shown = await page.evaluate(() => document.body.innerText, null);
      throw new Error(
        `nothing after ${timeoutMs} ms for ${JSON.stringify(query)}; the page shows:\n${shown}`,
      );
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

const press = async (page: EnginePage, name: string, within?: Query['within']) =>
  (await find(page, { role: 'button', name: exactly(name), within })).click();
const pressOption = async (page: EnginePage, candidate: string) =>
  (await find(page, { role: 'button', name: candidate })).click();
const heading = (page: EnginePage, name: string, timeoutMs?: number) =>
  find(page, { role: 'heading', name: exactly(name) }, timeoutMs);
const choose = async (page: EnginePage, label: string, option: string) =>
  (await find(page, { role: 'field', name: exactly(label) })).selectOption(option);

const reviewLines = (page: EnginePage) =>
  page.evaluate(
    () => Array.from(document.querySelectorAll('.booth-review li'), (li) => li.textContent),
    null,
  );

/** The ballot of both elections, under ids of each one's own (`tag`). */
const positions = (tag: string) => [
  {
    id: `${tag}-per`,
    name: 'Personero',
    scope: 'all',
    candidates: [
      { id: `${tag}-p1`, name: 'Camila Ruiz', grade: '11', course: 'A' },
      { id: `${tag}-p2`, name: 'Mateo Lozano', grade: '11', course: 'B' },
    ],
  },
  {
    id: `${tag}-rep`,
    name: 'Representante de grado',
    scope: 'grade',
    candidates: [
      { id: `${tag}-r6`, name: 'Sofía Peña', grade: '6', course: 'A' },
      { id: `${tag}-r7`, name: 'Julián Mora', grade: '7', course: 'A' },
    ],
  },
];
const students = [
  { grade: '6', course: 'A', name: 'Ana Gómez' },
  { grade: '6', course: 'A', name: 'Bruno Díaz' },
  { grade: '7', course: 'A', name: 'Tomás Ñáñez' },
];

/** Closes the voting; then each position's counts by candidate name (a per-grade one's over its grades), and its blank votes. */
async function countsAfterClosing(admin: ApiClient) {
  await admin.must('POST', '/api/open', { open: false });
  const { results } = await admin.must('GET', '/api/results');
  return Object.fromEntries(
    results.map((p: any) => [
      p.name,
      {
        ...Object.fromEntries(
          (p.candidates ?? p.groups.flatMap((g: any) => g.candidates)).map((c: any) => [
            c.name,
            c.count,
          ]),
        ),
        blank: p.blank,
      },
    ]),
  );
}

const engines: EngineName[] = ['chromium', 'firefox', 'webkit'];

describe.each(engines)('in %s', (engineName) => {
  let program: Program;
  let admin: ApiClient;
  let engine: Engine;
  let booth: EnginePage;

  beforeAll(async () => {
    program = await startProgram();
    admin = await signedInAdmin(program);
    await admin.must('POST', '/api/users', {
      user: 'mesa1',
      password: 'clave-jurado',
      role: 'jurado',
    });
    await setUpElection(admin, {
      title: 'Gobierno escolar 2026',
      positions: positions('gob'),
      students,
    });
    engine = await launchEngine(engineName);
    booth = await engine.newPage();
  });

  afterAll(async () => {
    try {
      await engine?.close();
    } finally {
      await program?.stop();
    }
  });

  it('takes a vote at the booth, the student found on the roll', async () => {
    await booth.goto(`${program.baseUrl}/votar`);
    await heading(booth, 'Gobierno escolar 2026', 15_000);
    await choose(booth, 'Grado', '6');
    await choose(booth, 'Curso', '6-A');
    await choose(booth, 'Tu nombre', 'Ana Gómez');
    await press(booth, 'Continuar');

    await find(booth, { role: 'text', name: exactly('Cargo 1 de 2') });
    await heading(booth, 'Personero');
    await pressOption(booth, 'Camila Ruiz');
    await heading(booth, 'Representante de grado');
    await pressOption(booth, 'Voto en blanco');
    await heading(booth, 'Revisa tu voto');
    expect(await reviewLines(booth)).toEqual([
      expect.stringContaining('Camila Ruiz · 11-A'),
      expect.stringContaining('Voto en blanco'),
    ]);
    await press(booth, 'Confirmar voto');
    await heading(booth, '¡Voto registrado!');
    // The ballot crossed the air sealed, by this engine's run of the sealing.
    const asked = await booth.evaluate(
      () => performance.getEntriesByType('resource').map((entry) => new URL(entry.name).pathname),
      null,
    );
    expect(asked).toContain('/api/sealed');
    expect(asked).not.toContain('/api/vote');

    expect(await countsAfterClosing(admin)).toEqual({
      Personero: { 'Camila Ruiz': 1, 'Mateo Lozano': 0, blank: 0 },
      'Representante de grado': { 'Sofía Peña': 0, 'Julián Mora': 0, blank: 1 },
    });
  });

  it('lets in the student the juror checked in at «Mesa»', async () => {
    // A new election with the jury's check-in; this computer's booth is its
    // station "Este computador".
    await admin.must('POST', '/api/open', { open: false });
    await setUpElection(admin, {
      title: 'Consejo 2026',
      positions: positions('con'),
      students,
      checkIn: true,
    });

    // At the address the program's window gives; each engine picks its own
    // loopback address for "localhost" (Firefox 127.0.0.1, the others ::1).
    await booth.goto(`http://localhost:${program.port}/votar`);
    await heading(booth, 'Espera a que el jurado te habilite', 15_000);
    await find(booth, { role: 'text', name: exactly('Este computador') });

    // The juror's page under another name of this computer, so that its
    // session cookie never reaches the booth.
    const jury = await engine.newPage();
    await jury.goto(`${program.baseUrl}/`);
    await (await find(jury, { role: 'field', name: exactly('Usuario') }, 15_000)).type('mesa1');
    await (await find(jury, { role: 'field', name: exactly('Clave') })).type('clave-jurado');
    await press(jury, 'Entrar');
    await heading(jury, 'Mesa');
    await (await find(jury, { role: 'field', name: exactly('Buscar estudiante') })).type('bruno');
    const bruno = { css: '.jury-student', text: 'Bruno Díaz' };
    await press(jury, 'Habilitar en Este computador', bruno);
    await find(jury, {
      role: 'text',
      name: '^Habilitado: Bruno Díaz \\(desde \\d\\d:\\d\\d\\)$',
      within: { css: '.jury-stations li', text: 'Este computador' },
    });

    await heading(booth, 'Hola, Bruno Díaz (6-A)', 8000);
    await press(booth, 'Comenzar');
    await pressOption(booth, 'Mateo Lozano');
    await pressOption(booth, 'Sofía Peña');
    await heading(booth, 'Revisa tu voto');
    await press(booth, 'Confirmar voto');
    await heading(booth, '¡Voto registrado!');

    await find(jury, { role: 'text', name: exactly('Ya votó'), within: bruno }, 8000);
    expect(await countsAfterClosing(admin)).toEqual({
      Personero: { 'Camila Ruiz': 0, 'Mateo Lozano': 1, blank: 0 },
      'Representante de grado': { 'Sofía Peña': 1, 'Julián Mora': 0, blank: 0 },
    });
  });
});
