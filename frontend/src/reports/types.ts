// Shapes of the reporting answers as the server writes them. Lists may come
// as null or be missing; readers go through `list` below.

export interface CandidateCount {
  name: string;
  grade?: string;
  count: number;
}

export interface GradeGroup {
  grade: string;
  candidates?: CandidateCount[] | null;
}

export interface PositionResult {
  name: string;
  scope: string;
  candidates?: CandidateCount[] | null;
  groups?: GradeGroup[] | null;
  blank: number;
}

export interface ResultsData {
  open: boolean;
  results?: PositionResult[] | null;
  title?: string;
  total?: number;
}

export interface CourseTurnout {
  grade: string;
  course: string;
  voted: number;
  total: number;
}

export interface ParticipationData {
  voted: number;
  total: number;
  byCourse?: CourseTurnout[] | null;
}

export interface PositionAudit extends PositionResult {
  sum: number;
  matches: boolean;
}

export interface Milestones {
  rollImportedAt?: string;
  openedAt?: string;
  closedAt?: string;
}

export interface AuditReport {
  title: string;
  rollTotal: number;
  voters: number;
  votesEmitted: number;
  abstention: number;
  votersMatch: boolean;
  byCourse?: CourseTurnout[] | null;
  positions?: PositionAudit[] | null;
  milestones?: Milestones | null;
  seal: string;
  secretOk: boolean;
}

/** A list that the server may send as null or leave out reads as empty. */
export function list<T>(value: readonly T[] | null | undefined): readonly T[] {
  return value ?? [];
}

export function isByGrade(position: { scope: string }): boolean {
  return position.scope === 'grade';
}
