import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type RecordedCall, type Route, installFakeServer } from '../test/fakeServer';
import { Booth } from './Booth';

// The photos the booth preloads, in the order it asks for them.
function photosAsked(): string[] {
  const asked: string[] = [];
  vi.stubGlobal(
    'Image',
    class {
      set src(url: string) {
        asked.push(url);
      }
    },
  );
  return asked;
}

const ballot = {
  title: 'Gobierno escolar 2026',
  open: true,
  positions: [
    {
      id: 'per',
      name: 'Personero',
      scope: 'all',
      candidates: [{ id: 'c1', name: 'Camila Ruiz', grade: '11', course: 'A' }],
    },
    {
      id: 'rep',
      name: 'Representante',
      scope: 'grade',
      candidates: [{ id: 'r6', name: 'Seis', grade: '6' }],
    },
  ],
};
const roll = [
  { id: 's1', grade: '6', course: 'A', name: 'Ana', hasVoted: false },
  { id: 's2', grade: '9', course: 'A', name: 'Nico', hasVoted: false },
];

// Minutes of booth time pass in each test; the rendering is what takes real time.
vi.setConfig({ testTimeout: 20_000 });
beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const isVote = (call: RecordedCall) => call.method === 'POST' && call.path === '/api/vote';
const elapse = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function pick(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

const confirm = () => fireEvent.click(screen.getByRole('button', { name: 'Confirmar voto' }));
const reviewRows = () =>
  [...document.querySelectorAll('.booth-review li')].map((li) =>
    (li.textContent ?? '').replace('Cambiar', '').trim(),
  );

async function identify(grade: string, name: string) {
  await screen.findByText('Elige tu grado');
  expect(screen.getByText('Elige tu nombre')).toBeTruthy();
  pick('Grado', grade);
  pick('Curso', 'A');
  pick('Tu nombre', name);
  fireEvent.click(screen.getByRole('button', { name: 'Continuar' }));
}

describe('booth on a device that is not a station', () => {
  it('shows the address and connects by itself once enabled', async () => {
    let enabled = false;
    const server = installFakeServer({
      '/api/station': () => ({ body: { enabled, ip: '10.20.0.31' } }),
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': { body: { roll } },
    });
    render(<Booth />);
    expect(
      await screen.findByText('Este dispositivo aún no es un puesto de votación'),
    ).toBeTruthy();
    expect(screen.getByText('10.20.0.31')).toBeTruthy();

    enabled = true;
    await elapse(3000);
    expect(await screen.findByText('Gobierno escolar 2026')).toBeTruthy();
    // With a student at the booth only the sign of life goes out, and its answer changes nothing.
    enabled = false;
    const requests = server.requests().length;
    await elapse(30_000);
    const later = server.requests().slice(requests);
    expect(later.length).toBeGreaterThanOrEqual(2);
    expect(new Set(later)).toEqual(new Set(['GET /api/station']));
    expect(screen.getByText('Gobierno escolar 2026')).toBeTruthy();
  });

  it('offers full screen where the browser has it, until the page is full screen', async () => {
    installFakeServer({ '/api/station': { body: { enabled: false, ip: '10.20.0.31' } } });
    const requestFullscreen = vi.fn(async () => {
      Object.defineProperty(document, 'fullscreenElement', {
        value: document.documentElement,
        configurable: true,
      });
      document.dispatchEvent(new Event('fullscreenchange'));
    });
    Object.defineProperty(document, 'fullscreenEnabled', { value: true, configurable: true });
    document.documentElement.requestFullscreen = requestFullscreen;
    try {
      render(<Booth />);
      const offer = await screen.findByRole('button', { name: 'Pantalla completa' });
      await elapse(10); // the screen's effects take hold
      fireEvent.click(offer);
      expect(requestFullscreen).toHaveBeenCalled();
      await waitFor(() =>
        expect(screen.queryByRole('button', { name: 'Pantalla completa' })).toBeNull(),
      );
    } finally {
      for (const name of ['fullscreenEnabled', 'fullscreenElement'])
        Reflect.deleteProperty(document, name);
      Reflect.deleteProperty(document.documentElement, 'requestFullscreen');
    }
    cleanup();
    installFakeServer({ '/api/station': { body: { enabled: false, ip: '10.20.0.31' } } });
    render(<Booth />);
    await screen.findByText('10.20.0.31');
    expect(screen.queryByRole('button', { name: 'Pantalla completa' })).toBeNull();
  });

  it('waits on the closed screen while voting is not open', async () => {
    installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { status: 404, body: { error: 'no hay una elección creada' } },
    });
    render(<Booth />);
    expect(await screen.findByText('La votación no está abierta')).toBeTruthy();
  });
});

describe('voting at the booth', () => {
  it('records a ballot, thanks the student and starts over with the reloaded roll', async () => {
    let voted = false;
    const server = installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': () => ({
        body: { roll: roll.map((s) => ({ ...s, hasVoted: voted && s.id === 's1' })) },
      }),
      'POST /api/vote': () => {
        voted = true;
        return { body: { status: 'ok' } };
      },
    });
    render(<Booth />);
    await identify('6', 'Ana');

    expect(screen.getByText('Cargo 1 de 2')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    expect(screen.getByText('Un momento…')).toBeTruthy();
    await elapse(700);
    expect(screen.getByText('Cargo 2 de 2')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Voto en blanco' }));
    await elapse(700);

    expect(screen.getByRole('heading', { name: 'Revisa tu voto' })).toBeTruthy();
    expect(reviewRows()).toEqual(['PersoneroCamila Ruiz · 11-A', 'RepresentanteVoto en blanco']);
    expect(server.calls.some(isVote)).toBe(false);
    confirm();
    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();
    expect(server.calls.find(isVote)?.body).toEqual({
      studentId: 's1',
      choices: { per: 'c1', rep: '' },
      castKey: expect.stringMatching(/^[A-Za-z0-9_-]{32}$/),
    });
    await elapse(2600);
    fireEvent.click(screen.getByRole('button', { name: 'Comenzar' }));
    await screen.findByText('Elige tu grado');
    pick('Grado', '6');
    pick('Curso', 'A');
    expect(screen.getByText('Todos ya votaron en este curso')).toBeTruthy();
  });

  // Between two students the booth reads the ballot again: a close since
  // the last one shows at "Comenzar", not at the next student's refusal.
  async function comenzarAfterVote(next: object) {
    let current: object = ballot;
    installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': () => ({ body: current }),
      '/api/roll': { body: { roll } },
      'POST /api/vote': { body: { status: 'ok' } },
    });
    render(<Booth />);
    await identify('9', 'Nico');
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    await elapse(700);
    confirm();
    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();
    await elapse(2600);
    current = next;
    fireEvent.click(screen.getByRole('button', { name: 'Comenzar' }));
  }

  it('sees at "Comenzar" that voting closed since the last student', async () => {
    await comenzarAfterVote({ ...ballot, open: false });
    expect(await screen.findByText('La votación no está abierta')).toBeTruthy();
  });

  // Which photos a student's turn asks for would tell the grade they chose.
  it('asks for every photo of the ballot of another election before the next student chooses', async () => {
    const asked = photosAsked();
    const candidates = [
      { id: 'k6', name: 'Kai', grade: '6', photo: '/api/fotos/k6' },
      { id: 'k9', name: 'Lia', grade: '9', photo: '/api/fotos/k9' },
    ];
    await comenzarAfterVote({
      title: 'Consejo',
      open: true,
      positions: [{ id: 'con', name: 'Consejero', scope: 'grade', candidates }],
    });
    await screen.findByText('Elige tu grado');
    expect(asked).toEqual(['/api/fotos/k6', '/api/fotos/k9']);
  });

  it('shows the refusal under the last position and submits again on a new choice', async () => {
    const answers = [
      { status: 409, body: { error: 'la votación está cerrada' } },
      { body: { status: 'ok' } },
    ];
    const server = installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': { body: { roll } },
      'POST /api/vote': () => answers.shift()!,
    });
    render(<Booth />);
    await identify('9', 'Nico');
    expect(screen.getByText('Cargo 1 de 1')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    await elapse(700);
    confirm();
    expect(await screen.findByText('la votación está cerrada')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Voto en blanco' }));
    await elapse(700);
    confirm();
    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();
    const votes = server.calls.filter(isVote).map((c) => c.body as { castKey: string });
    expect(votes).toEqual([
      { studentId: 's2', choices: { per: 'c1' }, castKey: expect.any(String) },
      { studentId: 's2', choices: { per: '' }, castKey: expect.any(String) },
    ]);
    // The refused ballot was not counted: the next one is a ballot of its own.
    expect(votes[0].castKey).not.toBe(votes[1].castKey);
  });

  it('lets a student with no position for the grade record the participation', async () => {
    const onlyPerGrade = { ...ballot, positions: [ballot.positions[1]] };
    const server = installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { body: onlyPerGrade },
      '/api/roll': { body: { roll } },
      'POST /api/vote': { body: { status: 'ok' } },
    });
    render(<Booth />);
    await identify('9', 'Nico');
    expect(screen.getByText('No hay cargos para tu grado en esta elección.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Registrar participación' }));
    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();
    expect(server.calls.find(isVote)?.body).toEqual({
      studentId: 's2',
      choices: {},
      castKey: expect.stringMatching(/^[A-Za-z0-9_-]{32}$/),
    });
  });

  it('says so when the program cannot be reached, and keeps trying', async () => {
    let reachable = false;
    installFakeServer({
      '/api/station': () =>
        reachable ? { body: { enabled: false, ip: '10.0.0.9' } } : 'unreachable',
    });
    render(<Booth />);
    expect(await screen.findByText(/No hay conexión con Pelmora/)).toBeTruthy();
    expect(screen.getByText('Cargando…')).toBeTruthy();
    reachable = true;
    await elapse(3000);
    expect(await screen.findByText('10.0.0.9')).toBeTruthy();
    expect(screen.queryByText(/No hay conexión con Pelmora/)).toBeNull();
  });
});

describe('a ballot left alone', () => {
  const station = () =>
    installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': { body: { roll } },
      'POST /api/vote': { body: { status: 'ok' } },
    });
  const asking = () => screen.queryByRole('alertdialog', { name: '¿Sigues ahí?' });

  it('asks after 90 s without a touch, then starts over after 20 s with nothing sent', async () => {
    const server = station();
    render(<Booth />);
    await screen.findByText('Elige tu grado');
    await elapse(120_000);
    expect(asking()).toBeNull(); // nothing chosen yet: nothing to protect

    pick('Grado', '6');
    fireEvent.keyDown(document.body, { key: 'Tab' });
    await elapse(89_000);
    expect(asking()).toBeNull();
    fireEvent.pointerDown(document.body); // a touch starts the wait again
    await elapse(89_000);
    expect(asking()).toBeNull();
    await elapse(1000);
    expect(asking()).not.toBeNull();
    expect(screen.getByText('20')).toBeTruthy();

    await elapse(5000);
    expect(screen.getByText('15')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Sí, continuar' }));
    expect(asking()).toBeNull();
    expect((screen.getByLabelText('Grado') as HTMLSelectElement).value).toBe('6');

    pick('Curso', 'A');
    pick('Tu nombre', 'Ana');
    fireEvent.click(screen.getByRole('button', { name: 'Continuar' }));
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    await elapse(700);
    expect(screen.getByText('Cargo 2 de 2')).toBeTruthy();
    await elapse(90_000);
    expect(asking()).not.toBeNull();
    await elapse(20_000);
    expect(asking()).toBeNull();
    expect(screen.getByText('Elige tu grado')).toBeTruthy();
    expect((screen.getByLabelText('Grado') as HTMLSelectElement).value).toBe('');
    expect(server.calls.some(isVote)).toBe(false);
  });

  it('"No soy yo" returns to the identification only once confirmed', async () => {
    const server = station();
    render(<Booth />);
    await identify('9', 'Nico');
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    await elapse(700);
    fireEvent.click(screen.getByRole('button', { name: 'No soy yo' }));
    const question = '¿Volver al inicio? Tu voto no se ha registrado.';
    expect(screen.getByRole('alertdialog', { name: question })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    expect(screen.getByRole('heading', { name: 'Revisa tu voto' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'No soy yo' }));
    fireEvent.click(screen.getByRole('button', { name: 'Sí, volver' }));
    expect(await screen.findByText('Elige tu grado')).toBeTruthy();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(server.calls.some(isVote)).toBe(false);
  });
});

describe('changing a choice from the review', () => {
  it('goes back to the position with the choice marked, then straight to the review', async () => {
    installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': { body: { roll } },
    });
    render(<Booth />);
    await identify('6', 'Ana');
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    await elapse(700);
    fireEvent.click(screen.getByRole('button', { name: /^Seis/ }));
    await elapse(700);
    fireEvent.click(screen.getByRole('button', { name: 'Cambiar Personero' }));
    expect(screen.getByRole('button', { name: /^Camila Ruiz/, pressed: true })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Voto en blanco' }));
    await elapse(700);
    expect(reviewRows()).toEqual(['PersoneroVoto en blanco', 'RepresentanteSeis · 6']);
  });
});

describe('"Escuchar"', () => {
  function stubSpeech(voices: { lang: string; name: string }[]) {
    const spoken: { text: string; lang: string; voice: unknown }[] = [];
    const synthesis = {
      cancel: vi.fn(),
      getVoices: () => voices,
      speak: (u: { text: string; lang: string; voice: unknown }) => spoken.push(u),
    };
    class Utterance {
      lang = '';
      voice: unknown = null;
      constructor(public text: string) {}
    }
    vi.stubGlobal('speechSynthesis', synthesis);
    vi.stubGlobal('SpeechSynthesisUtterance', Utterance);
    return { spoken, synthesis };
  }
  const server = () =>
    installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': { body: { roll } },
    });

  it('reads the position and its options in the Colombian voice, and stops on a choice', async () => {
    const voices = [
      { lang: 'en-US', name: 'English' },
      { lang: 'es-ES', name: 'España' },
      { lang: 'es-CO', name: 'Colombia' },
    ];
    const { spoken, synthesis } = stubSpeech(voices);
    server();
    render(<Booth />);
    await screen.findByText('Elige tu grado');
    pick('Grado', '6');
    fireEvent.click(screen.getByRole('button', { name: 'Escuchar' }));
    expect(spoken.map((u) => u.text)).toEqual([
      'Paso 1. Encuéntrate en la lista.',
      'Grado 6. Elige tu curso.',
    ]);
    pick('Curso', 'A');
    pick('Tu nombre', 'Ana');
    fireEvent.click(screen.getByRole('button', { name: 'Continuar' }));

    spoken.length = 0;
    fireEvent.click(screen.getByRole('button', { name: 'Escuchar' }));
    expect(spoken.map((u) => u.text)).toEqual(['Personero', 'Camila Ruiz, 11-A', 'Voto en blanco']);
    expect(spoken.every((u) => u.voice === voices[2] && u.lang === 'es-CO')).toBe(true);
    synthesis.cancel.mockClear();
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    expect(synthesis.cancel).toHaveBeenCalled();
  });

  it('is not offered where the browser cannot speak', async () => {
    server();
    render(<Booth />);
    await screen.findByText('Elige tu grado');
    expect(screen.queryByRole('button', { name: 'Escuchar' })).toBeNull();
  });
});

describe("booth with the jury's check-in", () => {
  it('waits for the jury without the roll, greets, and gives the check-in back on "No soy yo"', async () => {
    let checkIn: object | null = null;
    const server = installFakeServer({
      '/api/station': () => ({ body: { checkIn, enabled: true, ip: '10.20.0.31' } }),
      '/api/ballot?fotos=enlaces': { body: { ...ballot, checkIn: true } },
      'POST /api/station/pair': { body: { paired: true } },
      'DELETE /api/station/checkin': () => {
        checkIn = null;
        return { body: { status: 'ok' } };
      },
    });
    render(<Booth />);
    expect(await screen.findByText('Espera a que el jurado te habilite')).toBeTruthy();

    checkIn = { studentId: 's1', name: 'Ana', grade: '6', course: 'A' };
    await elapse(2000);
    expect(await screen.findByText('Hola, Ana (6-A)')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'No soy yo' }));
    expect(await screen.findByText('Vuelve a la mesa del jurado')).toBeTruthy();
    await waitFor(() => expect(server.requests()).toContain('DELETE /api/station/checkin'));
    expect(server.calls.find((c) => c.method === 'DELETE')?.body).toEqual({ studentId: 's1' });
    expect(server.requests()).not.toContain('GET /api/roll');
    // Given back by the paired booth itself, in the open.
    const givenBack = server.calls.find((c) => c.path === '/api/station/checkin');
    expect(givenBack).toMatchObject({ sealed: false, channel: { proven: true } });
  });

  it('gives the check-in back again when the first try was lost on the way', async () => {
    let checkIn: object | null = { studentId: 's1', name: 'Ana', grade: '6', course: 'A' };
    let lost = true;
    const server = installFakeServer({
      '/api/station': () => ({ body: { checkIn, enabled: true, ip: '10.20.0.31' } }),
      '/api/ballot?fotos=enlaces': { body: { ...ballot, checkIn: true } },
      'DELETE /api/station/checkin': () => {
        if (lost) {
          lost = false;
          return 'unreachable';
        }
        checkIn = null;
        return { body: { status: 'ok' } };
      },
    });
    render(<Booth />);
    fireEvent.click(await screen.findByRole('button', { name: 'No soy yo' }));
    expect(await screen.findByText('Vuelve a la mesa del jurado')).toBeTruthy();
    await elapse(2000);
    await waitFor(() => expect(checkIn).toBeNull());
    const givenBack = server.calls.filter((c) => c.method === 'DELETE');
    expect(givenBack.map((c) => c.body)).toEqual([{ studentId: 's1' }, { studentId: 's1' }]);
    await elapse(4000);
    expect(server.calls.filter((c) => c.method === 'DELETE')).toHaveLength(2);
  });

  // "No soy yo", and the jury checks the next student in before the booth's
  // next look: the booth greets them instead of sending them to the jury.
  it('greets the next student checked in, though it never saw the station free', async () => {
    let checkIn: object | null = { studentId: 's1', name: 'Ana', grade: '6', course: 'A' };
    installFakeServer({
      '/api/station': () => ({ body: { checkIn, enabled: true, ip: '10.20.0.31' } }),
      '/api/ballot?fotos=enlaces': { body: { ...ballot, checkIn: true } },
      'DELETE /api/station/checkin': () => {
        checkIn = { studentId: 's2', name: 'Nico', grade: '9', course: 'A' };
        return { body: { status: 'ok' } };
      },
    });
    render(<Booth />);
    fireEvent.click(await screen.findByRole('button', { name: 'No soy yo' }));
    expect(await screen.findByText('Vuelve a la mesa del jurado')).toBeTruthy();
    await elapse(2000);
    expect(await screen.findByText('Hola, Nico (9-A)')).toBeTruthy();
  });

  // The close, then another election with the check-in selected and opened,
  // while the booth waits for the jury: it follows both without a reload.
  it("sees the close while it waits for the jury, and takes the next election's ballot", async () => {
    let current: object = { ...ballot, checkIn: true };
    let checkIn: object | null = null;
    installFakeServer({
      '/api/station': () => ({ body: { checkIn, enabled: true, ip: '10.20.0.31' } }),
      '/api/ballot?fotos=enlaces': () => ({ body: current }),
    });
    render(<Booth />);
    expect(await screen.findByText('Espera a que el jurado te habilite')).toBeTruthy();
    current = { ...current, open: false };
    await elapse(2000);
    expect(await screen.findByText('La votación no está abierta')).toBeTruthy();

    const consejo = {
      id: 'con',
      name: 'Consejero',
      scope: 'all',
      candidates: [{ id: 'k', name: 'Kai' }],
    };
    current = { title: 'Consejo', open: true, checkIn: true, positions: [consejo] };
    checkIn = { studentId: 'z1', name: 'Zoe', grade: '7', course: 'B' };
    await elapse(3000);
    fireEvent.click(await screen.findByRole('button', { name: 'Comenzar' }));
    expect(await screen.findByRole('heading', { name: 'Consejero' })).toBeTruthy();
  });
});

describe('a ballot whose answer does not come', () => {
  const connectionLost = 'Sin conexión con el computador del docente. Reintentando…';
  const diskFull = 'No hay espacio en el disco del computador del docente. El voto no se registró.';
  type Answer = { status?: number; body?: unknown } | 'unreachable' | 'hang';

  /** A station whose votes get `answers` in turn, then "ok"; the times of the attempts. */
  function station(answers: Answer[]) {
    const times: number[] = [];
    const server = installFakeServer({
      '/api/station': { body: { enabled: true, ip: '127.0.0.1' } },
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': { body: { roll } },
      'POST /api/vote': () => {
        times.push(Date.now());
        return answers.shift() ?? { body: { status: 'ok' } };
      },
    });
    const votes = () => server.calls.filter(isVote).map((c) => c.body);
    return { times, votes };
  }

  async function castNicosBallot() {
    render(<Booth />);
    await identify('9', 'Nico');
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    await elapse(700);
    confirm();
  }

  it('tries again after 1, 2, 4 and 8 s, then every 10 s, keeping the ballot on screen', async () => {
    const { times, votes } = station(Array(12).fill('unreachable'));
    await castNicosBallot();
    expect(await screen.findByText(connectionLost)).toBeTruthy();
    expect(screen.getByText('Guardando tu voto…')).toBeTruthy();
    expect(screen.getByText('Camila Ruiz')).toBeTruthy(); // the choices, for a few seconds
    expect(screen.queryByRole('button', { name: 'No soy yo' })).toBeNull();
    // The next person at the booth must not read them while the network is gone.
    await elapse(4000);
    expect(screen.queryByText('Camila Ruiz')).toBeNull();
    expect(screen.getByText('Tu voto va en camino al computador del docente.')).toBeTruthy();
    expect(screen.getByText('Guardando tu voto…')).toBeTruthy();
    await elapse(55_000);
    expect(screen.queryByRole('button', { name: 'Reintentar ahora' })).toBeNull();
    await elapse(2000);
    expect(screen.getByRole('button', { name: 'Reintentar ahora' })).toBeTruthy();
    // Past the idle time: nobody is asked, nothing starts over.
    await elapse(30_000);
    expect(screen.queryByRole('alertdialog', { name: '¿Sigues ahí?' })).toBeNull();
    expect(screen.getByText(connectionLost)).toBeTruthy();
    await elapse(5_000);
    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();

    const waits = times.slice(1).map((t, i) => Math.round((t - times[i]) / 1000));
    expect(waits).toEqual([1, 2, 4, 8, 10, 10, 10, 10, 10, 10, 10, 10]);
    // Every attempt is the same ballot under the same key.
    expect(new Set(votes().map((v) => JSON.stringify(v))).size).toBe(1);
  });

  it('offers "Reintentar ahora" after 60 s, which tries at once', async () => {
    const { times } = station(Array(20).fill('unreachable'));
    await castNicosBallot();
    await elapse(61_000);
    const attempts = times.length;
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar ahora' }));
    await elapse(10);
    expect(times.length).toBe(attempts + 1);
  });

  it('gives up on an attempt after 10 s without an answer and sends it again', async () => {
    const { times } = station(['hang']);
    await castNicosBallot();
    await elapse(9_500);
    expect(times.length).toBe(1);
    expect(screen.queryByText(connectionLost)).toBeNull();
    await elapse(1_000);
    expect(screen.getByText(connectionLost)).toBeTruthy();
    await elapse(1_000);
    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();
    expect(times.length).toBe(2);
  });

  it('says when the program stops answering and recovers by itself once it is back', async () => {
    let up = true;
    installFakeServer({
      '/api/station': () => (up ? { body: { enabled: true, ip: '127.0.0.1' } } : 'unreachable'),
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': { body: { roll } },
      'POST /api/vote': () => (up ? { body: { status: 'ok' } } : 'unreachable'),
    });
    render(<Booth />);
    await identify('9', 'Nico');
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    await elapse(700);
    up = false; // the teacher restarts the computer
    await elapse(10_000);
    expect(screen.getByText(/No hay conexión con Pelmora/)).toBeTruthy();
    confirm();
    expect(await screen.findByText(connectionLost)).toBeTruthy();
    up = true;
    await elapse(1_000);
    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();
    await elapse(2_600);
    expect(screen.getByText('Puesto listo')).toBeTruthy();
    // A waiting booth: the line comes with the restart and goes by itself.
    up = false;
    await elapse(10_000);
    expect(screen.getByText(/No hay conexión con Pelmora/)).toBeTruthy();
    up = true;
    await elapse(10_000);
    expect(screen.queryByText(/No hay conexión con Pelmora/)).toBeNull();
  });

  it("shows the server's reason for a 5xx and keeps trying; a 4xx is final", async () => {
    const { times } = station([
      { status: 507, body: { error: diskFull } },
      { status: 409, body: { error: 'la votación está cerrada' } },
    ]);
    await castNicosBallot();
    expect(await screen.findByText(diskFull)).toBeTruthy();
    await elapse(1_000);
    expect(await screen.findByText('la votación está cerrada')).toBeTruthy();
    expect(screen.getByText('Cargo 1 de 1')).toBeTruthy();
    expect(screen.queryByText(diskFull)).toBeNull();
    await elapse(30_000);
    expect(times.length).toBe(2);
  });
});

describe('pairing with the program', () => {
  const secretKey = 'pelmora.puesto';
  const pairingText =
    'Este puesto ya está emparejado con otro equipo. Pide al docente «Volver a emparejar» en «Votación».';
  const refusal = (status: number, code: string, error: string) => ({
    status,
    body: { error },
    headers: { 'Pelmora-Error': code },
  });
  beforeEach(() => localStorage.clear());

  function pairedStation(
    vote: Route = { body: { status: 'ok' } },
    pair: Route = { body: { paired: true } },
  ) {
    return installFakeServer({
      '/api/station': { body: { enabled: true, ip: '10.20.0.31' } },
      'POST /api/station/pair': pair,
      '/api/ballot?fotos=enlaces': { body: ballot },
      '/api/roll': { body: { roll } },
      'POST /api/vote': vote,
    });
  }
  const hellos = (server: { calls: RecordedCall[] }) =>
    server.calls.filter((c) => c.path === '/api/station/pair');

  it('says hello with the secret it keeps, fetches every photo, and votes sealed on its channel', async () => {
    const asked = photosAsked();
    const withPhotos = structuredClone(ballot);
    withPhotos.positions[0].candidates[0] = {
      ...withPhotos.positions[0].candidates[0],
      photo: '/api/fotos/a',
    } as any;
    withPhotos.positions[1].candidates[0] = {
      ...withPhotos.positions[1].candidates[0],
      photo: '/api/fotos/b',
    } as any;
    const server = pairedStation();
    server.routes['/api/ballot?fotos=enlaces'] = { body: withPhotos };
    render(<Booth />);
    await identify('9', 'Nico');
    // Nico's ballot has no second position, yet its photo came with the ballot.
    expect(asked).toEqual(['/api/fotos/a', '/api/fotos/b']);
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    await elapse(700);
    confirm();
    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();

    const secret = localStorage.getItem(secretKey);
    expect(secret).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(hellos(server)).toMatchObject([{ sealed: true, body: { secret } }]);
    expect(server.calls.find(isVote)).toMatchObject({ sealed: true, channel: { proven: true } });

    cleanup(); // a reload: the same secret, a new channel
    render(<Booth />);
    await screen.findByText('Elige tu grado');
    expect(hellos(server).map((c) => c.body)).toEqual([{ secret }, { secret }]);
  });

  it('shows a refused pairing and says hello every 5 s until the teacher pairs it again', async () => {
    let taken = true;
    const server = pairedStation(undefined, () =>
      taken ? refusal(409, 'pairing', pairingText) : { body: { paired: true } },
    );
    render(<Booth />);
    expect(await screen.findByText('Este puesto ya está emparejado con otro equipo.')).toBeTruthy();
    expect(screen.getByText('Pide al docente «Volver a emparejar» en «Votación».')).toBeTruthy();
    await elapse(5000);
    expect(hellos(server)).toHaveLength(2);
    expect(server.requests()).not.toContain('GET /api/ballot?fotos=enlaces');
    taken = false;
    await elapse(5000);
    expect(await screen.findByText('Elige tu grado')).toBeTruthy();
  });

  it.each([
    ['the program restarted', 'restart'],
    ['the teacher paired the booth again', 'pairing-required'],
  ])('pairs again when %s, and sends the ballot again under its cast key', async (_, how) => {
    let refuse = how === 'pairing-required';
    const server = pairedStation(() => {
      if (!refuse) return { body: { status: 'ok' } };
      refuse = false;
      return refusal(403, 'pairing-required', 'Este puesto está emparejado con otro equipo.');
    });
    render(<Booth />);
    await identify('9', 'Nico');
    fireEvent.click(screen.getByRole('button', { name: /^Camila Ruiz/ }));
    await elapse(700);
    if (how === 'restart') server.restart();
    confirm();
    expect(await screen.findByText('¡Voto registrado!')).toBeTruthy();
    const votes = server.calls.filter(isVote);
    expect(votes.map((c) => c.channel?.proven)).toEqual([how !== 'restart', true]);
    expect(new Set(votes.map((c) => (c.body as any).castKey)).size).toBe(1);
    expect(hellos(server)).toHaveLength(2);
  });
});
