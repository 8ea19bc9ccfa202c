import { useEffect, useState } from 'react';
import { errorText, get } from '../api';
import type { AuditReport } from './types';

export type AnswerState<T> =
  { kind: 'loading' } | { kind: 'failed'; error: string } | { kind: 'ready'; report: T };
export type AuditState = AnswerState<AuditReport>;

/** Asks `path` once; the printable pages never refresh. */
export function useAnswer<T>(path: string, fallback: string): AnswerState<T> {
  const [state, setState] = useState<AnswerState<T>>({ kind: 'loading' });
  useEffect(() => {
    let live = true;
    get<T>(path)
      .then((result) => {
        if (!live) return;
        if (result.ok && result.data) setState({ kind: 'ready', report: result.data });
        else setState({ kind: 'failed', error: errorText(result, fallback) });
      })
      .catch(() => live && setState({ kind: 'failed', error: fallback }));
    return () => {
      live = false;
    };
  }, [path, fallback]);
  return state;
}

/** The audit report, asked for once. */
export function useAudit(fallback: string): AuditState {
  return useAnswer<AuditReport>('/api/audit', fallback);
}
