// The booth's states and how each event moves between them. Pure: requests
// and timers live in useBooth, which feeds their outcomes in as events.
import type { Position, Student } from '../api/types';
import { type BallotPosition, findAvailableStudent, studentBallot } from './derive';

export type Phase =
  'loading' | 'notEnabled' | 'closed' | 'identify' | 'voting' | 'saving' | 'done' | 'waiting';

export interface Ballot {
  title: string;
  open: boolean;
  positions: Position[] | null;
}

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
  error: string;
  /** The last request could not reach the server at all. */
  offline: boolean;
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
  | { type: 'submitting' }
  | { type: 'voteAnswered'; ok: boolean; error: string }
  | { type: 'doneElapsed' }
  | { type: 'nextStudent'; roll: Student[] }
  | { type: 'unreachable' };

export const notAvailableText = 'Ese nombre no está disponible (quizás ya votó).';
export const voteFailedText = 'No se pudo registrar el voto.';

// What the booth knows of the student at hand before anyone has been chosen.
const noStudent = {
  grade: '',
  course: '',
  name: '',
  studentId: '',
  choices: {},
  index: 0,
  pausing: false,
  error: '',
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

/** The identified student's positions. */
export function ballotOf(state: BoothState): BallotPosition[] {
  return studentBallot(state.ballot?.positions, state.grade);
}

function freshStudent(state: BoothState): BoothState {
  return { ...state, ...noStudent };
}

export function boothReducer(state: BoothState, event: BoothEvent): BoothState {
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
      if (state.phase !== 'voting' || state.pausing || !position) return state;
      return {
        ...state,
        choices: { ...state.choices, [position.id]: event.candidateId },
        pausing: true,
      };
    }
    case 'pauseEnded': {
      if (!state.pausing) return state;
      const hasNext = state.index + 1 < ballotOf(state).length;
      return hasNext
        ? { ...state, pausing: false, index: state.index + 1 }
        : { ...state, pausing: false, phase: 'saving' };
    }
    case 'submitting':
      return state.phase === 'voting' || state.phase === 'saving'
        ? { ...state, phase: 'saving' }
        : state;
    case 'voteAnswered':
      if (state.phase !== 'saving') return state;
      return event.ok
        ? { ...state, phase: 'done', error: '', offline: false }
        : { ...state, phase: 'voting', error: event.error || voteFailedText };
    case 'doneElapsed':
      return state.phase === 'done' ? { ...state, phase: 'waiting' } : state;
    case 'nextStudent':
      return { ...freshStudent(state), roll: event.roll, phase: 'identify', offline: false };
    case 'unreachable':
      return { ...state, offline: true };
  }
}
