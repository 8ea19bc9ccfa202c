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
  /** Only when the election has paper votes: the paper part of `blank` and `sum`, and its check. */
  paperBlank?: number;
  paperSum?: number;
  paperMatches?: boolean;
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
  /** The booths' ballots. */
  votesEmitted: number;
  /** Only with paper votes: the students marked as voting on paper, and whether a count is saved. */
  paperVotes?: number;
  paperCounted?: boolean;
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
