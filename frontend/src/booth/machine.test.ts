import { describe, expect, it } from 'vitest';
import type { Ballot } from '../api/booth';
import type { Student } from '../api/types';
import {
  type BoothEvent,
  type BoothState,
  boothReducer,
  choiceBeingChanged,
  initialBoothState,
  isIdleWatched,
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

/** The identification screen with nobody at it. */
const cleared = {
  phase: 'identify',
  grade: '',
  course: '',
  name: '',
  studentId: '',
  choices: {},
  index: 0,
  error: '',
  leaving: false,
  idleCountdown: null,
};

/** Each choice followed by the end of its pause. */
const chosen = (...candidateIds: string[]): BoothEvent[] =>
  candidateIds.flatMap((candidateId) => [
    { type: 'optionChosen', candidateId },
    { type: 'pauseEnded' },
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

  it('reviews after the last position and saves only on confirmation', () => {
    const review = run(chosen('c1', ''), identified('6', 'Ana'));
    expect(review).toMatchObject({ phase: 'review', choices: { per: 'c1', rep: '' } });
    const saving = run([{ type: 'submitting' }], review);
    expect(saving.phase).toBe('saving');
    expect(boothReducer(saving, { type: 'submitting' })).toBe(saving); // a second tap
  });

  it('skips positions without candidates for the grade', () => {
    const state = run(chosen('c1'), identified('7', 'Eva'));
    expect(state).toMatchObject({ phase: 'review', choices: { per: 'c1' } });
  });

  it('goes from the review back to one position and straight back to the review', () => {
    const review = run(chosen('c1', 'r6'), identified('6', 'Ana'));
    const changing = run([{ type: 'change', index: 0 }], review);
    expect(changing).toMatchObject({ phase: 'voting', index: 0, changing: true });
    expect(choiceBeingChanged(changing)).toBe('c1');
    const back = run(chosen(''), changing);
    expect(back).toMatchObject({
      phase: 'review',
      changing: false,
      choices: { per: '', rep: 'r6' },
    });
    expect(choiceBeingChanged(back)).toBeUndefined();
    expect(boothReducer(review, { type: 'change', index: 5 })).toBe(review);
  });

  it('returns to the last position after a refusal and leads back to the review', () => {
    const review = run(
      [
        ...chosen('c1', 'r6'),
        { type: 'change', index: 0 },
        ...chosen('c1'),
        { type: 'submitting' },
      ],
      identified('6', 'Ana'),
    );
    const refused = run(
      [{ type: 'voteAnswered', ok: false, error: 'ese estudiante ya votó' }],
      review,
    );
    expect(refused).toMatchObject({ phase: 'voting', index: 1, error: 'ese estudiante ya votó' });
    const again = run(chosen(''), refused);
    expect(again).toMatchObject({ phase: 'review', error: '', choices: { per: 'c1', rep: '' } });
    const failedAgain = run(
      [{ type: 'submitting' }, { type: 'voteAnswered', ok: false, error: '' }],
      again,
    );
    expect(failedAgain.error).toBe('No se pudo registrar el voto.');
  });

  it('names the ballot at the review and keeps that name until an answer decides', () => {
    const ana = identified('6', 'Ana');
    expect(boothReducer(ana, { type: 'castKeyDrawn', castKey: 'k1' })).toBe(ana); // no review yet
    const review = run([...chosen('c1', 'r6'), { type: 'castKeyDrawn', castKey: 'k1' }], ana);
    expect(run([{ type: 'castKeyDrawn', castKey: 'k2' }], review).castKey).toBe('k1');
    const sent = run([{ type: 'submitting', castKey: 'k3' }], review);
    expect(sent).toMatchObject({ phase: 'saving', castKey: 'k1' });

    const lost = { type: 'voteAnswered', ok: false, error: 'Sin conexión', retry: true } as const;
    const retrying = run([lost, { type: 'retryNowOffered' }], sent);
    expect(retrying).toMatchObject({
      phase: 'saving',
      castKey: 'k1',
      retryReason: 'Sin conexión',
      retryNowOffered: true,
      choices: { per: 'c1', rep: 'r6' },
    });
    // Nothing a student or the clock does can discard a ballot that may count.
    expect(isIdleWatched(retrying)).toBe(false);
    for (const type of ['notMe', 'idleElapsed', 'idleTick'] as const)
      expect(boothReducer(retrying, { type })).toBe(retrying);

    const counted = run([{ type: 'voteAnswered', ok: true, error: '' }], retrying);
    expect(counted).toMatchObject({ phase: 'done', castKey: '', retryReason: '' });
    // A refusal was not counted: the next ballot gets a name of its own.
    const refused = run([{ type: 'voteAnswered', ok: false, error: 'cerrada' }], retrying);
    expect(refused).toMatchObject({ phase: 'voting', castKey: '', retryNowOffered: false });
  });

  it('sends an empty ballot at once, with no review', () => {
    const nothing = { ...ballot, positions: [ballot.positions![1]] };
    const voting = run(
      [
        { type: 'ready', ballot: nothing, roll },
        { type: 'gradeChosen', grade: '7' },
        { type: 'courseChosen', course: 'A' },
        { type: 'nameChosen', name: 'Eva' },
        { type: 'continue' },
      ],
      run([{ type: 'stationAnswered', ok: true, enabled: true, ip: '::1' }]),
    );
    expect(run([{ type: 'submitting' }], voting).phase).toBe('saving');
    // With positions to vote on, nothing is sent before the review.
    const withPositions = identified('6', 'Ana');
    expect(boothReducer(withPositions, { type: 'submitting' })).toBe(withPositions);
  });

  it('shows the thanks, then waits, then starts over with the reloaded roll', () => {
    const saving = run([...chosen('c1'), { type: 'submitting' }], identified('7', 'Eva'));
    const done = run([{ type: 'voteAnswered', ok: true, error: '' }], saving);
    expect(done.phase).toBe('done');
    const waiting = run([{ type: 'doneElapsed' }], done);
    expect(waiting.phase).toBe('waiting');
    const fresh = run([{ type: 'nextStudent', roll: [roll[0]] }], waiting);
    expect(fresh).toMatchObject({ ...cleared, roll: [roll[0]], ballot });
  });
});

// The student walks away, or says it is not them: the next one must find
// neither the name nor the choices.
describe('starting over without sending', () => {
  const review = () => run(chosen('c1'), identified('7', 'Eva'));

  it('"No soy yo" asks first, and only "Sí, volver" clears the student', () => {
    for (const start of [identified('6', 'Ana'), review()]) {
      const asking = run([{ type: 'notMe' }], start);
      expect(asking.leaving).toBe(true);
      expect(boothReducer(asking, { type: 'optionChosen', candidateId: 'c1' })).toBe(asking);
      expect(boothReducer(asking, { type: 'submitting' })).toBe(asking);
      expect(run([{ type: 'notMeCancelled' }], asking)).toEqual({ ...start, leaving: false });
      expect(run([{ type: 'notMeConfirmed' }], asking)).toMatchObject(cleared);
    }
  });

  it.each([
    [
      'the identification with a grade chosen',
      run([
        { type: 'ready', ballot, roll },
        { type: 'gradeChosen', grade: '6' },
      ]),
      true,
    ],
    ['the identification untouched', run([{ type: 'ready', ballot, roll }]), false],
    ['a position of the ballot', identified('6', 'Ana'), true],
    ['the review', review(), true],
    [
      'the pause after a choice',
      run([{ type: 'optionChosen', candidateId: 'c1' }], identified('6', 'Ana')),
      false,
    ],
    ['the sending', run([{ type: 'submitting' }], review()), false],
    [
      'the thanks',
      run([{ type: 'submitting' }, { type: 'voteAnswered', ok: true, error: '' }], review()),
      false,
    ],
  ])('on %s, being left alone asks "¿Sigues ahí?": %s', (_, state, asks) => {
    expect(isIdleWatched(state)).toBe(asks);
    const after = boothReducer(state, { type: 'idleElapsed' });
    if (asks) expect(after.idleCountdown).toBe(20);
    else expect(after).toBe(state);
  });

  it('counts down 20 s and then clears the student, unless "Sí, continuar" comes first', () => {
    const asked = run([{ type: 'idleElapsed' }], review());
    expect(boothReducer(asked, { type: 'change', index: 0 })).toBe(asked);
    const ticks = (n: number) => Array.from({ length: n }, () => ({ type: 'idleTick' }) as const);
    const nineteen = run(ticks(19), asked);
    expect(nineteen).toMatchObject({ phase: 'review', idleCountdown: 1 });
    expect(run([{ type: 'stillHere' }], nineteen)).toEqual(review());
    expect(run(ticks(1), nineteen)).toMatchObject({ ...cleared, roll, ballot });
  });
});

describe("the jury's check-in", () => {
  const ana = { studentId: 's1', name: 'Ana', grade: '6', course: 'A' };
  const eva = { studentId: 's2', name: 'Eva', grade: '7', course: 'A' };
  const juryBallot: Ballot = { ...ballot, checkIn: true };
  const heard = (checkedIn: typeof ana | null, enabled = true, offered = true): BoothEvent => ({
    type: 'checkInAnswered',
    enabled,
    checkedIn,
    offered,
  });
  const waiting = () =>
    run([
      { type: 'stationAnswered', ok: true, enabled: true, ip: '10.0.0.2' },
      { type: 'ready', ballot: juryBallot, roll: [], checkedIn: null },
    ]);

  it('waits for the jury, greets the student checked in and votes for them', () => {
    expect(waiting().phase).toBe('juryWait');
    const greeted = run([heard(ana)], waiting());
    expect(greeted).toMatchObject({ phase: 'greeting', checkedIn: ana });
    const voting = run([{ type: 'begin' }], greeted);
    expect(voting).toMatchObject({ phase: 'voting', studentId: 's1', grade: '6', index: 0 });
    const done = run(
      [
        ...chosen('c1', 'r6'),
        { type: 'submitting' },
        { type: 'voteAnswered', ok: true, error: '' },
      ],
      voting,
    );
    expect(run([{ type: 'doneElapsed' }], done)).toMatchObject({
      phase: 'juryWait',
      checkedIn: null,
      studentId: '',
    });
  });

  it('follows the jury while greeting: another student, a cancel, a removed station', () => {
    const greeted = run([heard(ana)], waiting());
    expect(run([heard(eva)], greeted).checkedIn).toEqual(eva);
    expect(run([heard(null)], greeted).phase).toBe('juryWait');
    expect(run([heard(null, false)], greeted).phase).toBe('notEnabled');
    // An election without the check-in became active: the ballot is asked for again.
    expect(run([heard(null, true, false)], greeted)).toMatchObject({
      phase: 'closed',
      checkedIn: null,
    });
    // A ballot under way does not listen to the jury's table.
    const voting = run([{ type: 'begin' }, heard(eva)], greeted);
    expect(voting).toMatchObject({ phase: 'voting', studentId: 's1' });
  });

  it.each<[string, BoothEvent[]]>([
    ['"No soy yo" at the greeting', [{ type: 'notMeAtGreeting' }]],
    [
      '"No soy yo" on the ballot',
      [{ type: 'begin' }, { type: 'notMe' }, { type: 'notMeConfirmed' }],
    ],
    [
      'the idle reset',
      [{ type: 'idleElapsed' }, ...Array(20).fill({ type: 'idleTick' } as BoothEvent)],
    ],
  ])('%s sends the student back to the jury until the check-in is gone', (_, events) => {
    const back = run(events, run([heard(ana)], waiting()));
    expect(back).toMatchObject({ phase: 'backToJury', givenBack: ana, studentId: '' });
    // The server may still show the check-in given back; the next one greets.
    expect(run([heard(ana)], back).phase).toBe('backToJury');
    // Any answer at all says the server is reachable again.
    expect(run([{ type: 'unreachable' }, heard(ana)], back).offline).toBe(false);
    expect(run([heard(null), heard(eva)], back)).toMatchObject({
      phase: 'greeting',
      checkedIn: eva,
    });
    // The jury checked the next student in before the booth looked again.
    expect(run([heard(eva)], back)).toMatchObject({ phase: 'greeting', checkedIn: eva });
    // Once the server cleared it, the same student checked in again is greeted too.
    const cleared = run([{ type: 'givenBack', studentId: 's1' }], back);
    expect(run([heard(ana)], cleared)).toMatchObject({ phase: 'greeting', checkedIn: ana });
  });

  // Another election with the check-in, selected and opened while the booth
  // waits, brings its own ballot; a close, the closed screen.
  it('reads the ballot again while it waits for the jury', () => {
    const otherBallot: Ballot = { ...juryBallot, title: 'Consejo 2027' };
    for (const before of [waiting(), run([heard(ana)], waiting())]) {
      const renewed = run([{ type: 'ballotHeard', ballot: otherBallot }], before);
      expect(renewed).toMatchObject({ phase: before.phase, ballot: otherBallot });
      for (const refused of [null, { ...juryBallot, open: false }, ballot]) {
        expect(run([{ type: 'ballotHeard', ballot: refused }], before)).toMatchObject({
          phase: 'closed',
          checkedIn: null,
        });
      }
    }
    // A student at the ballot keeps the one they began with.
    const voting = run([heard(ana), { type: 'begin' }], waiting());
    expect(run([{ type: 'ballotHeard', ballot: null }], voting).phase).toBe('voting');
  });

  it('never asks for the roll: the identification screen does not appear', () => {
    expect(run([heard(ana), { type: 'continue' }], waiting()).phase).toBe('greeting');
  });
});

describe('the rehearsal', () => {
  it('is known from the ballot and from every answer of the station, in any screen', () => {
    const rehearsing = run([
      { type: 'stationAnswered', ok: true, enabled: true, ip: '127.0.0.1', rehearsal: true },
      { type: 'ready', ballot: { ...ballot, rehearsal: true }, roll },
    ]);
    expect(rehearsing).toMatchObject({ phase: 'identify', rehearsal: true });
    // A student at the ballot keeps the band while the heartbeat says nothing new.
    const voting = run(
      [
        { type: 'gradeChosen', grade: '6' },
        { type: 'courseChosen', course: 'A' },
        { type: 'nameChosen', name: 'Ana' },
        { type: 'continue' },
        { type: 'unreachable' },
        { type: 'reachable' },
      ],
      rehearsing,
    );
    expect(voting).toMatchObject({ phase: 'voting', rehearsal: true });
    // The rehearsal ended: the next answer of the station takes the band away.
    expect(run([{ type: 'reachable', rehearsal: false }], voting).rehearsal).toBe(false);
    expect(run([{ type: 'ready', ballot, roll }], initialBoothState).rehearsal).toBe(false);
  });
});
