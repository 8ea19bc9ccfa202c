// The frame of every printable page: its loading and failure states, the
// print button and the signature lines.
import type { ReactNode } from 'react';
import type { AnswerState } from './useAnswer';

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
