import { type AuditReport, fetchAudit } from '../api';
import { type AnswerState, useAnswer } from './useAnswer';

export type AuditState = AnswerState<AuditReport>;

/** The audit report, asked for once. */
export function useAudit(fallback: string): AuditState {
  return useAnswer(fetchAudit, fallback);
}
