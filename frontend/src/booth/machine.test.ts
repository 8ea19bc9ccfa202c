import { describe, expect, it } from 'vitest';
import type { Student } from '../api/types';
import {
  type Ballot,
  type BoothEvent,
  type BoothState,
  boothReducer,
  initialBoothState,
} from './machine';

const ballot: Ballot = {
  title: 'Gobierno escolar',
  open: true,
  positions: [
    { id: 'per', name: 'Personero', scope: 'all', candidates: [{ id: 'c1', name: 'Uno' }] },
    {
      id: 'rep',
      name: 'Representante',
      scope: 'grade',
      candidates: [{ id: 'r6', name: 'Seis', grade: '6' }],
    },
  ],
};
const roll: Student[] = [
  { id: 's1', grade: '6', course: 'A', name: 'Ana', hasVoted: false },
  { id: 's2', grade: '7', course: 'A', name: 'Eva', hasVoted: false },
];

const run = (events: BoothEvent[], from: BoothState = initialBoothState) =>
  events.reduce(boothReducer, from);

const identified = (grade: string, name: string) =>
  run([
    { type: 'stationAnswered', ok: true, enabled: true, ip: '127.0.0.1' },
    { type: 'ready', ballot, roll },
    { type: 'gradeChosen', grade },
    { type: 'courseChosen', course: 'A' },
    { type: 'nameChosen', name },
    { type: 'continue' },
  ]);

describe('status check', () => {
  it.each([
    [
      'a failing station answer keeps the last address',
      [{ ok: false, enabled: false, ip: '' }],
      'notEnabled',
      '',
    ],
    [
      'a device not enabled shows its address',
      [{ ok: true, enabled: false, ip: '10.0.0.7' }],
      'notEnabled',
      '10.0.0.7',
    ],
    [
      'a later failing answer keeps the known address',
      [
        { ok: true, enabled: false, ip: '10.0.0.7' },
        { ok: false, enabled: false, ip: '' },
      ],
      'notEnabled',
      '10.0.0.7',
    ],
  ])('%s', (_, answers, phase, ip) => {
    const state = run(answers.map((a) => ({ type: 'stationAnswered', ...a }) as BoothEvent));
    expect(state).toMatchObject({ phase, ip });
  });

  it('goes to closed when the ballot is refused, and to identify once open', () => {
    const closed = run([
      { type: 'stationAnswered', ok: true, enabled: true, ip: '::1' },
      { type: 'ballotRefused' },
    ]);
    expect(closed.phase).toBe('closed');
    const ready = run([{ type: 'ready', ballot, roll }], closed);
    expect(ready).toMatchObject({ phase: 'identify', ballot, roll });
  });

  it('is ignored once a student is at the booth', () => {
    const voting = identified('6', 'Ana');
    expect(
      boothReducer(voting, { type: 'stationAnswered', ok: true, enabled: false, ip: 'x' }),
    ).toBe(voting);
    expect(boothReducer(voting, { type: 'ballotRefused' })).toBe(voting);
  });
});

describe('identification', () => {
  it('clears the course and name when the grade changes, and the name when the course changes', () => {
    const chosen = run([
      { type: 'ready', ballot, roll },
      { type: 'gradeChosen', grade: '6' },
      { type: 'courseChosen', course: 'A' },
      { type: 'nameChosen', name: 'Ana' },
    ]);
    expect(run([{ type: 'courseChosen', course: 'B' }], chosen)).toMatchObject({
      grade: '6',
      course: 'B',
      name: '',
    });
    expect(run([{ type: 'gradeChosen', grade: '7' }], chosen)).toMatchObject({
      grade: '7',
      course: '',
      name: '',
    });
  });

  it('starts the ballot for an available student', () => {
    expect(identified('6', 'Ana')).toMatchObject({
      phase: 'voting',
      studentId: 's1',
      index: 0,
      choices: {},
      error: '',
    });
  });

  it('refuses a name that is not available', () => {
    const state = identified('6', 'Nadie');
    expect(state).toMatchObject({
      phase: 'identify',
      studentId: '',
      error: 'Ese nombre no está disponible (quizás ya votó).',
    });
  });
});

describe('voting', () => {
  it('pauses after each choice, ignores taps during the pause and moves on', () => {
    const paused = run([{ type: 'optionChosen', candidateId: 'c1' }], identified('6', 'Ana'));
    expect(paused).toMatchObject({ pausing: true, choices: { per: 'c1' } });
    expect(boothReducer(paused, { type: 'optionChosen', candidateId: '' })).toBe(paused);
    expect(run([{ type: 'pauseEnded' }], paused)).toMatchObject({
      pausing: false,
      index: 1,
      phase: 'voting',
    });
  });

  it('saves after the last position, with a blank choice as the empty text', () => {
    const state = run(
      [
        { type: 'optionChosen', candidateId: 'c1' },
        { type: 'pauseEnded' },
        { type: 'optionChosen', candidateId: '' },
        { type: 'pauseEnded' },
      ],
      identified('6', 'Ana'),
    );
    expect(state).toMatchObject({ phase: 'saving', choices: { per: 'c1', rep: '' }, index: 1 });
  });

  it('skips positions without candidates for the grade', () => {
    const state = run(
      [{ type: 'optionChosen', candidateId: 'c1' }, { type: 'pauseEnded' }],
      identified('7', 'Eva'),
    );
    expect(state).toMatchObject({ phase: 'saving', choices: { per: 'c1' } });
  });

  it('returns to the last position after a refusal and lets the student choose again', () => {
    const saving = run(
      [{ type: 'optionChosen', candidateId: 'c1' }, { type: 'pauseEnded' }],
      identified('7', 'Eva'),
    );
    const refused = run(
      [{ type: 'voteAnswered', ok: false, error: 'ese estudiante ya votó' }],
      saving,
    );
    expect(refused).toMatchObject({ phase: 'voting', index: 0, error: 'ese estudiante ya votó' });
    const again = run([{ type: 'optionChosen', candidateId: '' }, { type: 'pauseEnded' }], refused);
    expect(again).toMatchObject({ phase: 'saving', choices: { per: '' } });
    expect(run([{ type: 'voteAnswered', ok: false, error: '' }], again).error).toBe(
      'No se pudo registrar el voto.',
    );
  });

  it('shows the thanks, then waits, then starts over with the reloaded roll', () => {
    const saving = run(
      [{ type: 'optionChosen', candidateId: 'c1' }, { type: 'pauseEnded' }],
      identified('7', 'Eva'),
    );
    const done = run([{ type: 'voteAnswered', ok: true, error: '' }], saving);
    expect(done.phase).toBe('done');
    const waiting = run([{ type: 'doneElapsed' }], done);
    expect(waiting.phase).toBe('waiting');
    const fresh = run([{ type: 'nextStudent', roll: [roll[0]] }], waiting);
    expect(fresh).toMatchObject({
      phase: 'identify',
      roll: [roll[0]],
      ballot,
      grade: '',
      course: '',
      name: '',
      studentId: '',
      choices: {},
      index: 0,
      error: '',
    });
  });
});
