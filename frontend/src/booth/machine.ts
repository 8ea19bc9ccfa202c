// The booth's states and how each event moves between them. Pure: requests
// and timers live in useBooth, which feeds their outcomes in as events.
import type { Ballot } from '../api/booth';
import type { CheckedIn } from '../api/checkins';
import type { Student } from '../api/types';
import { type BallotPosition, findAvailableStudent, studentBallot } from './derive';

export type Phase =
  | 'loading'
  | 'notEnabled'
  | 'closed'
  | 'identify'
  | 'voting'
  | 'review'
  | 'saving'
  | 'done'
  | 'waiting'
  // With the jury's check-in, in place of 'identify' and 'waiting':
  | 'juryWait'
  | 'greeting'
  | 'backToJury'
  // Another device is paired at this booth's address.
  | 'pairingRefused';

export interface BoothState {
  phase: Phase;
  /** The device's address as the server last saw it; empty until known. */
  ip: string;
  /** The server said this is its own computer, whatever loopback address reached it. */
  thisComputer: boolean;
  ballot: Ballot | null;
  roll: Student[];
  grade: string;
  course: string;
  name: string;
  studentId: string;
  /** Position id to candidate id; the empty text is a blank vote. */
  choices: Record<string, string>;
  index: number;
  pausing: boolean;
  /** The student went back from the review to change one position. */
  changing: boolean;
  /** "No soy yo" asks whether to start over. */
  leaving: boolean;
  /** Seconds left before an unattended ballot starts over; null while nobody is asked. */
  idleCountdown: number | null;
  error: string;
  /** The last request could not reach the server at all. */
  offline: boolean;
  /** The election has the jury check each student in: the booth has no roll. */
  checkInMode: boolean;
  /** The student checked in at this station, as last heard. */
  checkedIn: CheckedIn | null;
  /**
   * The check-in this booth gave back, until the server has cleared it: till
   * then the server may still show it, and only another student is the
   * jury's next.
   */
  givenBack: CheckedIn | null;
  /** The name of the ballot under review, sent with every attempt; empty until drawn. */
  castKey: string;
  /** Why the ballot is being sent again; empty while its first attempt is out. */
  retryReason: string;
  /** The ballot has been on its way long enough to offer "Reintentar ahora". */
  retryNowOffered: boolean;
  /** A rehearsal runs, as the server last said: every screen says so. */
  rehearsal: boolean;
}

export type BoothEvent =
  // `rehearsal` on the station's answers: whether a rehearsal runs, when the
  // answer told.
  | {
      type: 'stationAnswered';
      ok: boolean;
      enabled: boolean;
      ip: string;
      thisComputer?: boolean;
      rehearsal?: boolean;
    }
  | { type: 'ballotRefused' }
  /** The hello was refused: another device holds this address's pairing. */
  | { type: 'pairingRefused' }
  /** A hello after a refusal was not refused: the booth asks the server afresh. */
  | { type: 'pairingAccepted' }
  | { type: 'ready'; ballot: Ballot; roll: Student[]; checkedIn?: CheckedIn | null }
  | {
      type: 'checkInAnswered';
      enabled: boolean;
      checkedIn: CheckedIn | null;
      /** The reply spoke of check-ins: the active election still asks for them. */
      offered: boolean;
      rehearsal?: boolean;
    }
  /** The server cleared the check-in given back. */
  | { type: 'givenBack'; studentId: string }
  /** The ballot asked for again between students; null when refused. */
  | { type: 'ballotHeard'; ballot: Ballot | null }
  | { type: 'begin' }
  | { type: 'notMeAtGreeting' }
  | { type: 'gradeChosen'; grade: string }
  | { type: 'courseChosen'; course: string }
  | { type: 'nameChosen'; name: string }
  | { type: 'continue' }
  | { type: 'optionChosen'; candidateId: string }
  | { type: 'pauseEnded' }
  | { type: 'change'; index: number }
  | { type: 'notMe' }
  | { type: 'notMeCancelled' }
  | { type: 'notMeConfirmed' }
  | { type: 'idleElapsed' }
  | { type: 'stillHere' }
  | { type: 'idleTick' }
  | { type: 'castKeyDrawn'; castKey: string }
  | { type: 'submitting'; castKey?: string }
  /** `retry`: no answer, or the server failed; the same ballot goes again. */
  | { type: 'voteAnswered'; ok: boolean; error: string; retry?: boolean }
  | { type: 'retryNowOffered' }
  | { type: 'reachable'; rehearsal?: boolean }
  | { type: 'doneElapsed' }
  | { type: 'nextStudent'; roll: Student[] }
  | { type: 'unreachable' };

export const notAvailableText = 'Ese nombre no está disponible (quizás ya votó).';
export const voteFailedText = 'No se pudo registrar el voto.';
/** Seconds that "¿Sigues ahí?" counts down before the booth starts over. */
export const idleCountdownSeconds = 20;

// What the booth knows of the student at hand before anyone has been chosen.
const noStudent = {
  grade: '',
  course: '',
  name: '',
  studentId: '',
  choices: {},
  index: 0,
  pausing: false,
  changing: false,
  leaving: false,
  idleCountdown: null,
  error: '',
  castKey: '',
  retryReason: '',
  retryNowOffered: false,
} as const satisfies Partial<BoothState>;

export const initialBoothState: BoothState = {
  phase: 'loading',
  ip: '',
  thisComputer: false,
  ballot: null,
  roll: [],
  ...noStudent,
  offline: false,
  checkInMode: false,
  checkedIn: null,
  givenBack: null,
  rehearsal: false,
};

/** The states in which the booth asks the server again every few seconds. */
export function isWaitingForServer(phase: Phase): boolean {
  return phase === 'loading' || phase === 'notEnabled' || phase === 'closed';
}

/** The states in which the booth asks every 2 s whom the jury checked in. */
export function isWaitingForJury(phase: Phase): boolean {
  return phase === 'juryWait' || phase === 'greeting' || phase === 'backToJury';
}

/**
 * Whether a student may have walked away from this screen leaving something
 * behind: an identification with anything chosen, or a ballot. The pause, the
 * sending and the thanks are never interrupted: a ballot sent may have been
 * counted, and only its answer can tell.
 */
export function isIdleWatched(state: BoothState): boolean {
  if (state.idleCountdown !== null) return false;
  if (state.phase === 'identify') return !!(state.grade || state.course || state.name);
  if (state.phase === 'greeting') return true;
  return (state.phase === 'voting' && !state.pausing) || state.phase === 'review';
}

/** The identified student's positions. */
export function ballotOf(state: BoothState): BallotPosition[] {
  return studentBallot(state.ballot?.positions, state.grade);
}

function freshStudent(state: BoothState): BoothState {
  return { ...state, ...noStudent };
}

/**
 * Back to the start of identification, with the student and the choices
 * forgotten; with the jury's check-in, the check-in is given back and the
 * student sent to the jury's table.
 */
function startOver(state: BoothState): BoothState {
  if (state.checkInMode) {
    const givenBack = state.checkedIn;
    return { ...freshStudent(state), phase: 'backToJury', checkedIn: null, givenBack };
  }
  return { ...freshStudent(state), phase: 'identify' };
}

/** To a status screen, with no student and no check-in kept or given back. */
function leftFor(state: BoothState, phase: 'notEnabled' | 'closed'): BoothState {
  return { ...freshStudent(state), phase, checkedIn: null, givenBack: null };
}

/** The server answered: the line saying it cannot be reached goes. */
function reached(state: BoothState): BoothState {
  return state.offline ? { ...state, offline: false } : state;
}

/** What the jury's table says of this station, heard while no ballot is under way. */
function checkInHeard(
  state: BoothState,
  { enabled, checkedIn, offered }: Extract<BoothEvent, { type: 'checkInAnswered' }>,
): BoothState {
  if (!enabled) return leftFor(state, 'notEnabled');
  // Another election is active now: the booth asks for the ballot afresh.
  if (!offered) return leftFor(state, 'closed');
  const heard = reached(state);
  // Until the server has cleared the check-in given back, it may still show
  // it; another student is the jury's next, already checked in.
  if (state.givenBack) {
    if (checkedIn?.studentId === state.givenBack.studentId) return heard;
    if (!checkedIn) return { ...heard, givenBack: null };
  }
  // The jury cancelled the check-in while its student was being greeted.
  if (!checkedIn) {
    if (state.phase !== 'greeting') return heard;
    return { ...freshStudent(heard), phase: 'juryWait', checkedIn: null };
  }
  if (state.phase === 'greeting' && state.checkedIn?.studentId === checkedIn.studentId) {
    return heard;
  }
  return { ...freshStudent(heard), phase: 'greeting', checkedIn, givenBack: null };
}

/** No student has begun: the booth waits for one, or greets one who has not touched it yet. */
function isBetweenStudents(phase: Phase): boolean {
  return phase === 'waiting' || isWaitingForJury(phase);
}

/**
 * The ballot as it is now, between two students: a close, or another
 * election that identifies its students the other way, sends the booth back
 * to the status check; another election's ballot replaces the old one.
 */
function ballotHeard(state: BoothState, ballot: Ballot | null): BoothState {
  if (!ballot?.open || (ballot.checkIn === true) !== state.checkInMode) {
    return leftFor(state, 'closed');
  }
  return { ...state, ballot };
}

// While "¿Sigues ahí?" covers the screen, what the student does there counts
// for nothing: only its own answer and its clock.
const studentEvents = new Set<BoothEvent['type']>([
  'begin',
  'notMeAtGreeting',
  'gradeChosen',
  'courseChosen',
  'nameChosen',
  'continue',
  'optionChosen',
  'change',
  'notMe',
  'notMeCancelled',
  'notMeConfirmed',
  'submitting',
]);

/** The choice being changed after the review; undefined on a first pass. */
export function choiceBeingChanged(state: BoothState): string | undefined {
  const position = ballotOf(state)[state.index];
  if (!state.changing || !position) return undefined;
  return state.choices[position.id] ?? '';
}

/** A student is on the ballot or its review, outside the pause. */
function isStudentAtBallot(state: BoothState): boolean {
  return (state.phase === 'voting' && !state.pausing) || state.phase === 'review';
}

/** Whether a rehearsal runs, as the event tells; undefined when it does not. */
function rehearsalHeard(event: BoothEvent): boolean | undefined {
  if (event.type === 'ready') return event.ballot.rehearsal === true;
  if (event.type === 'ballotHeard')
    return event.ballot ? event.ballot.rehearsal === true : undefined;
  if (
    event.type === 'stationAnswered' ||
    event.type === 'checkInAnswered' ||
    event.type === 'reachable'
  ) {
    return event.rehearsal;
  }
  return undefined;
}

export function boothReducer(state: BoothState, event: BoothEvent): BoothState {
  const next = step(state, event);
  const rehearsal = rehearsalHeard(event);
  return rehearsal === undefined || next.rehearsal === rehearsal ? next : { ...next, rehearsal };
}

function step(state: BoothState, event: BoothEvent): BoothState {
  if (state.idleCountdown !== null && studentEvents.has(event.type)) return state;
  switch (event.type) {
    case 'stationAnswered':
    case 'ballotRefused':
    case 'pairingRefused':
    case 'pairingAccepted':
    case 'ready':
    case 'checkInAnswered':
    case 'givenBack':
    case 'ballotHeard':
    case 'reachable':
    case 'unreachable':
      return serverAnswered(state, event);
    case 'begin':
    case 'notMeAtGreeting':
    case 'gradeChosen':
    case 'courseChosen':
    case 'nameChosen':
    case 'continue':
      return identification(state, event);
    case 'optionChosen':
    case 'pauseEnded':
    case 'change':
    case 'notMe':
    case 'notMeCancelled':
    case 'notMeConfirmed':
      return marking(state, event);
    case 'idleElapsed':
    case 'stillHere':
    case 'idleTick':
      return idleWatch(state, event);
    case 'castKeyDrawn':
    case 'submitting':
    case 'voteAnswered':
    case 'retryNowOffered':
    case 'doneElapsed':
    case 'nextStudent':
      return sending(state, event);
  }
}

type EventOf<T extends BoothEvent['type']> = Extract<BoothEvent, { type: T }>;

/** The status checks, the pairing, the jury's check-ins and whether the server answers at all. */
function serverAnswered(
  state: BoothState,
  event: EventOf<
    | 'stationAnswered'
    | 'ballotRefused'
    | 'pairingRefused'
    | 'pairingAccepted'
    | 'ready'
    | 'checkInAnswered'
    | 'givenBack'
    | 'ballotHeard'
    | 'reachable'
    | 'unreachable'
  >,
): BoothState {
  switch (event.type) {
    case 'stationAnswered': {
      if (!isWaitingForServer(state.phase)) return state;
      const ip = event.ok ? event.ip : state.ip;
      const thisComputer = event.ok ? event.thisComputer === true : state.thisComputer;
      const enabled = event.ok && event.enabled;
      return {
        ...state,
        ip,
        thisComputer,
        offline: false,
        phase: enabled ? state.phase : 'notEnabled',
      };
    }
    case 'ballotRefused':
      return isWaitingForServer(state.phase) ? { ...state, phase: 'closed' } : state;
    case 'pairingRefused':
      return isWaitingForServer(state.phase)
        ? { ...state, phase: 'pairingRefused', offline: false }
        : state;
    case 'pairingAccepted':
      return state.phase === 'pairingRefused'
        ? { ...state, phase: 'loading', offline: false }
        : state;
    case 'ready': {
      if (!isWaitingForServer(state.phase)) return state;
      const fresh = {
        ...freshStudent(state),
        ballot: event.ballot,
        roll: event.roll,
        givenBack: null,
      };
      if (!event.ballot.checkIn) return { ...fresh, phase: 'identify', checkInMode: false };
      const checkedIn = event.checkedIn ?? null;
      return { ...fresh, checkInMode: true, checkedIn, phase: checkedIn ? 'greeting' : 'juryWait' };
    }
    case 'checkInAnswered':
      return isWaitingForJury(state.phase) ? checkInHeard(state, event) : state;
    case 'givenBack':
      return state.givenBack?.studentId === event.studentId ? { ...state, givenBack: null } : state;
    case 'ballotHeard':
      return isBetweenStudents(state.phase) ? ballotHeard(state, event.ballot) : state;
    case 'unreachable':
      return { ...state, offline: true };
    case 'reachable':
      return reached(state);
  }
}

/** Finding the student: in the roll by grade, course and name, or greeted from the jury's table. */
function identification(
  state: BoothState,
  event: EventOf<
    'begin' | 'notMeAtGreeting' | 'gradeChosen' | 'courseChosen' | 'nameChosen' | 'continue'
  >,
): BoothState {
  switch (event.type) {
    case 'begin': {
      const student = state.checkedIn;
      if (state.phase !== 'greeting' || !student) return state;
      return {
        ...freshStudent(state),
        grade: student.grade,
        course: student.course,
        name: student.name,
        studentId: student.studentId,
        phase: 'voting',
      };
    }
    case 'notMeAtGreeting':
      return state.phase === 'greeting' ? startOver(state) : state;
    case 'gradeChosen':
      return { ...state, grade: event.grade, course: '', name: '' };
    case 'courseChosen':
      return { ...state, course: event.course, name: '' };
    case 'nameChosen':
      return { ...state, name: event.name };
    case 'continue': {
      if (state.phase !== 'identify') return state;
      const student = findAvailableStudent(state.roll, state.grade, state.course, state.name);
      if (!student) return { ...state, error: notAvailableText };
      return { ...state, error: '', studentId: student.id, choices: {}, index: 0, phase: 'voting' };
    }
  }
}

/** Marking the ballot: a choice per position, its pause, a change from the review, "No soy yo". */
function marking(
  state: BoothState,
  event: EventOf<
    'optionChosen' | 'pauseEnded' | 'change' | 'notMe' | 'notMeCancelled' | 'notMeConfirmed'
  >,
): BoothState {
  switch (event.type) {
    case 'optionChosen': {
      const position = ballotOf(state)[state.index];
      if (state.phase !== 'voting' || state.pausing || state.leaving || !position) return state;
      return {
        ...state,
        choices: { ...state.choices, [position.id]: event.candidateId },
        pausing: true,
      };
    }
    case 'pauseEnded': {
      if (!state.pausing) return state;
      const hasNext = !state.changing && state.index + 1 < ballotOf(state).length;
      return hasNext
        ? { ...state, pausing: false, index: state.index + 1 }
        : { ...state, pausing: false, changing: false, error: '', phase: 'review' };
    }
    case 'change':
      if (state.phase !== 'review' || !ballotOf(state)[event.index] || state.leaving) return state;
      return { ...state, phase: 'voting', index: event.index, changing: true };
    case 'notMe':
      return isStudentAtBallot(state) ? { ...state, leaving: true } : state;
    case 'notMeCancelled':
      return { ...state, leaving: false };
    case 'notMeConfirmed':
      return state.leaving && isStudentAtBallot(state) ? startOver(state) : state;
  }
}

/** "¿Sigues ahí?": asked after a while without a touch, counted down, answered. */
function idleWatch(
  state: BoothState,
  event: EventOf<'idleElapsed' | 'stillHere' | 'idleTick'>,
): BoothState {
  switch (event.type) {
    case 'idleElapsed':
      return isIdleWatched(state) ? { ...state, idleCountdown: idleCountdownSeconds } : state;
    case 'stillHere':
      return state.idleCountdown === null ? state : { ...state, idleCountdown: null };
    case 'idleTick': {
      if (state.idleCountdown === null) return state;
      if (state.idleCountdown > 1) return { ...state, idleCountdown: state.idleCountdown - 1 };
      return startOver(state);
    }
  }
}

/** The ballot's name, its sending until an answer decides, the thanks and the next student. */
function sending(
  state: BoothState,
  event: EventOf<
    | 'castKeyDrawn'
    | 'submitting'
    | 'voteAnswered'
    | 'retryNowOffered'
    | 'doneElapsed'
    | 'nextStudent'
  >,
): BoothState {
  switch (event.type) {
    case 'castKeyDrawn':
      return state.phase === 'review' && !state.castKey
        ? { ...state, castKey: event.castKey }
        : state;
    case 'submitting': {
      // From the review, or at once for a student with nothing to choose.
      if (state.leaving) return state;
      const canSend =
        state.phase === 'review' || (state.phase === 'voting' && ballotOf(state).length === 0);
      if (!canSend) return state;
      const castKey = state.castKey || event.castKey || '';
      return { ...state, phase: 'saving', castKey, retryReason: '', retryNowOffered: false };
    }
    case 'voteAnswered':
      return state.phase === 'saving' ? voteAnswered(state, event) : state;
    case 'retryNowOffered':
      return state.phase === 'saving' ? { ...state, retryNowOffered: true } : state;
    case 'doneElapsed':
      if (state.phase !== 'done') return state;
      // The ballot used the check-in up: the station waits for the jury's next student.
      if (state.checkInMode) return { ...freshStudent(state), phase: 'juryWait', checkedIn: null };
      return { ...state, phase: 'waiting' };
    case 'nextStudent':
      return { ...freshStudent(state), roll: event.roll, phase: 'identify', offline: false };
  }
}

function voteAnswered(state: BoothState, event: EventOf<'voteAnswered'>): BoothState {
  if (event.ok) {
    // Counted: the key has done its work, and is forgotten with the ballot.
    return { ...state, phase: 'done', error: '', offline: false, retryReason: '', castKey: '' };
  }
  if (event.retry) return { ...state, retryReason: event.error || voteFailedText };
  // Refused, so not counted: the last position shows again with the
  // refusal under its options, and the ballot sent next is a new one.
  const last = Math.max(0, ballotOf(state).length - 1);
  return {
    ...state,
    phase: 'voting',
    index: last,
    error: event.error || voteFailedText,
    castKey: '',
    retryReason: '',
    retryNowOffered: false,
  };
}
