// Pieces shared by the two printable pages.
import type { ReactNode } from 'react';
import type { CandidateResult } from '../api';
import type { AnswerState } from './useAudit';
import { verdictFor } from './verdict';

export function MatchBadge({ ok }: { ok: boolean }) {
  return (
    <span className={ok ? 'badge badge-ok' : 'badge badge-bad'}>
      {ok ? '✔ cuadra' : '⚠ descuadre'}
    </span>
  );
}

export function Signatures() {
  return (
    <div className="signatures">
      <div className="signature">
        <div className="signature-line" />
        <span>Firma del jurado</span>
      </div>
      <div className="signature">
        <div className="signature-line" />
        <span>Firma del docente</span>
      </div>
    </div>
  );
}

export function PrintButton() {
  return (
    <button type="button" className="btn btn-ghost" onClick={() => window.print()}>
      Imprimir / Guardar PDF
    </button>
  );
}

/** One table of counts in the order received, then its verdict. */
export function CountTable({
  candidates,
  blank,
}: {
  candidates: readonly CandidateResult[];
  blank: number;
}) {
  const verdict = verdictFor(candidates);
  return (
    <>
      <ul className="count-table">
        {candidates.map((c, i) => (
          <li key={i}>
            <span>{c.name}</span>
            <b>{c.count}</b>
          </li>
        ))}
        {blank > 0 && (
          <li>
            <span>En blanco</span>
            <span>{blank}</span>
          </li>
        )}
      </ul>
      <p className={`verdict verdict-${verdict.tone}`}>{verdict.text}</p>
    </>
  );
}

/** The page's frame: "Cargando…", the failure's text in a card, or `children` with the answer. */
export function ReportFrame<T>({
  state,
  centeredError = false,
  children,
}: {
  state: AnswerState<T>;
  centeredError?: boolean;
  children: (report: T) => ReactNode;
}) {
  return (
    <main className="report-page">
      {state.kind === 'loading' && <div className="card">Cargando…</div>}
      {state.kind === 'failed' && (
        <div className={centeredError ? 'card centered' : 'card'}>{state.error}</div>
      )}
      {state.kind === 'ready' && children(state.report)}
    </main>
  );
}
