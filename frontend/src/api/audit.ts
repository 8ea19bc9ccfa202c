// The audit report as the server writes it; it shares the shapes of the
// counts with the results.
import { get } from './client';
import type { CandidateResult, CourseParticipation, GradeResult } from './results';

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
  /** Present, true, when the count is a rehearsal's. */
  rehearsal?: boolean;
}

export const fetchAudit = () => get<AuditReport>('/api/audit');
