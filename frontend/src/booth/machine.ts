// The booth's states and how each event moves between them. Pure: requests
// and timers live in useBooth, which feeds their outcomes in as events.
import type { Ballot } from '../api/booth';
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
  | 'waiting';

export interface BoothState {
  phase: Phase;
  /** The device's address as the server last saw it; empty until known. */
  ip: string;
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
  /** The name of the ballot under review, sent with every attempt; empty until drawn. */
  castKey: string;
  /** Why the ballot is being sent again; empty while its first attempt is out. */
  retryReason: string;
  /** The ballot has been on its way long enough to offer "Reintentar ahora". */
  retryNowOffered: boolean;
}

export type BoothEvent =
  | { type: 'stationAnswered'; ok: boolean; enabled: boolean; ip: string }
  | { type: 'ballotRefused' }
  | { type: 'ready'; ballot: Ballot; roll: Student[] }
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
  | { type: 'reachable' }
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
  ballot: null,
  roll: [],
  ...noStudent,
  offline: false,
};

/** The states in which the booth asks the server again every few seconds. */
export function isWaitingForServer(phase: Phase): boolean {
  return phase === 'loading' || phase === 'notEnabled' || phase === 'closed';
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
  return (state.phase === 'voting' && !state.pausing) || state.phase === 'review';
}

/** The identified student's positions. */
export function ballotOf(state: BoothState): BallotPosition[] {
  return studentBallot(state.ballot?.positions, state.grade);
}

function freshStudent(state: BoothState): BoothState {
  return { ...state, ...noStudent };
}

/** Back to the start of identification, with the student and the choices forgotten. */
function startOver(state: BoothState): BoothState {
  return { ...freshStudent(state), phase: 'identify' };
}

// While "¿Sigues ahí?" covers the screen, what the student does there counts
// for nothing: only its own answer and its clock.
const studentEvents = new Set<BoothEvent['type']>([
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

export function boothReducer(state: BoothState, event: BoothEvent): BoothState {
  if (state.idleCountdown !== null && studentEvents.has(event.type)) return state;
  switch (event.type) {
    case 'stationAnswered': {
      if (!isWaitingForServer(state.phase)) return state;
      const ip = event.ok ? event.ip : state.ip;
      const enabled = event.ok && event.enabled;
      return { ...state, ip, offline: false, phase: enabled ? state.phase : 'notEnabled' };
    }
    case 'ballotRefused':
      return isWaitingForServer(state.phase) ? { ...state, phase: 'closed' } : state;
    case 'ready':
      if (!isWaitingForServer(state.phase)) return state;
      return { ...freshStudent(state), ballot: event.ballot, roll: event.roll, phase: 'identify' };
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
    case 'idleElapsed':
      return isIdleWatched(state) ? { ...state, idleCountdown: idleCountdownSeconds } : state;
    case 'stillHere':
      return state.idleCountdown === null ? state : { ...state, idleCountdown: null };
    case 'idleTick': {
      if (state.idleCountdown === null) return state;
      if (state.idleCountdown > 1) return { ...state, idleCountdown: state.idleCountdown - 1 };
      return startOver(state);
    }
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
    case 'voteAnswered': {
      if (state.phase !== 'saving') return state;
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
    case 'retryNowOffered':
      return state.phase === 'saving' ? { ...state, retryNowOffered: true } : state;
    case 'doneElapsed':
      return state.phase === 'done' ? { ...state, phase: 'waiting' } : state;
    case 'nextStudent':
      return { ...freshStudent(state), roll: event.roll, phase: 'identify', offline: false };
    case 'unreachable':
      return { ...state, offline: true };
    case 'reachable':
      return state.offline ? { ...state, offline: false } : state;
  }
}
