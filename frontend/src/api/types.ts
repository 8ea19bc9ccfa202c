// JSON shapes exchanged with the server. Lists the server leaves out or sends
// as null are typed as optional/nullable; readers go through `list()`.

export type Role = 'admin' | 'operador' | 'jurado';

export interface Candidate {
  id: string;
  name: string;
  grade?: string;
  course?: string;
  photo?: string;
}

export interface Position {
  id: string;
  name: string;
  scope: string;
  candidates: Candidate[] | null;
}

export interface Course {
  grade: string;
  name: string;
}

export interface Student {
  id: string;
  grade: string;
  course: string;
  name: string;
  hasVoted: boolean;
}

/** The parts of the active election that the panel edits. */
export interface ElectionDraft {
  title: string;
  positions: Position[];
  courses: Course[];
  roll: Student[];
}

export interface ElectionSummary {
  id: number;
  title: string;
  open: boolean;
  votes: number;
  voters: number;
  createdAt: string;
  active: boolean;
}

export interface CandidateResult {
  name: string;
  grade?: string;
  count: number;
}

export interface GradeResult {
  grade: string;
  candidates: CandidateResult[];
}

export interface PositionResult {
  name: string;
  scope: string;
  candidates?: CandidateResult[] | null;
  groups?: GradeResult[];
  blank: number;
}

export interface Results {
  open: boolean;
  results: PositionResult[] | null;
  title: string;
  total: number;
}

export interface CourseParticipation {
  grade: string;
  course: string;
  voted: number;
  total: number;
}

export interface Participation {
  byCourse: CourseParticipation[] | null;
  total: number;
  voted: number;
}

/** A missing or null list reads as an empty one everywhere in the app. */
export function list<T>(value: readonly T[] | null | undefined): T[] {
  return Array.isArray(value) ? [...value] : [];
}

/** One enabled station of GET "/api/stations/health"; `lastSeen` null when never seen. */
export interface StationHealth {
  ip: string;
  lastSeen: string | null;
}

/** GET "/api/stations/health": the server's clock and the enabled stations. */
export interface StationsHealth {
  now: string;
  stations: StationHealth[] | null;
}

/** One opening or closing of voting, as the server recorded it. */
export interface VotingEvent {
  at: string;
  kind: 'apertura' | 'cierre' | string;
  user: string;
  ballots: number;
}

/** GET /api/opening: the record of the first opening and the history since. */
export interface OpeningRecord {
  openedAt: string;
  students: number;
  ballots: number;
  seal: string;
  sealNow: string;
  events: VotingEvent[] | null;
}

/** GET /api/backups: the automatic copies. */
export interface BackupState {
  folder: string;
  last: { name: string; time: string; size: number } | null;
  error: string | null;
}
