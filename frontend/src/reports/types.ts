// The audit report as the server writes it; the result shapes it shares with
// the results endpoint live with the API client.
import type { CandidateResult, CourseParticipation, GradeResult } from '../api/types';

export interface PositionAudit {
  name: string;
  scope: string;
  candidates?: CandidateResult[] | null;
  groups?: GradeResult[] | null;
  blank: number;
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
  byCourse?: CourseParticipation[] | null;
  positions?: PositionAudit[] | null;
  milestones?: Milestones | null;
  seal: string;
  secretOk: boolean;
}

export function isByGrade(position: { scope: string }): boolean {
  return position.scope === 'grade';
}
