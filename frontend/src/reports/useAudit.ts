import { useEffect, useState } from 'react';
import { errorText, get } from '../api';
import type { AuditReport } from './types';

export type AuditState =
  { kind: 'loading' } | { kind: 'failed'; error: string } | { kind: 'ready'; report: AuditReport };

/** Asks for the audit report once; the printable pages never refresh. */
export function useAudit(fallback: string): AuditState {
  const [state, setState] = useState<AuditState>({ kind: 'loading' });
  useEffect(() => {
    let live = true;
    get<AuditReport>('/api/audit')
      .then((result) => {
        if (!live) return;
        if (result.ok && result.data) setState({ kind: 'ready', report: result.data });
        else setState({ kind: 'failed', error: errorText(result, fallback) });
      })
      .catch(() => live && setState({ kind: 'failed', error: fallback }));
    return () => {
      live = false;
    };
  }, [fallback]);
  return state;
}
