// The counts of the active election and how many of each course voted.
import { get } from './client';

export interface CandidateResult {
  name: string;
  grade?: string;
  /** Booths and paper together. */
  count: number;
  /** The paper ballots among `count`; only when the election has paper votes. */
  paper?: number;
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
  /** The paper ballots among `blank`; only with paper votes. */
  paperBlank?: number;
}

export interface Results {
  open: boolean;
  results: PositionResult[] | null;
  title: string;
  /** The booths' ballots. */
  total: number;
  /** Present, true, while a rehearsal runs or is left unerased: the count is its. */
  rehearsal?: boolean;
  /** The students who voted on paper; only with paper votes, once closed. */
  paper?: number;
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

/** A position counted separately for each grade. */
export function isByGrade(position: { scope: string }): boolean {
  return position.scope === 'grade';
}

export const fetchResults = () => get<Results>('/api/results');

export const fetchParticipation = () => get<Participation>('/api/participation');
