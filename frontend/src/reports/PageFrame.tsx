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

/** `text` as a CSS string: quotes and backslashes escaped, line breaks as spaces. */
function cssString(text: string): string {
  return `"${text.replace(/[\\"]/g, '\\$&').replace(/[\n\r\f]/g, ' ')}"`;
}

/**
 * In print, the election's title at the top of every page (the page number
 * at the foot comes with the printable pages' style sheet), so that a loose
 * sheet still says what it belongs to.
 */
export function PrintedTitle({ title }: { title: string }) {
  if (!title) return null;
  return (
    <style>{`@media print { @page { @top-center { content: ${cssString(title)}; font-family: 'Lexend Variable', 'Lexend', sans-serif; font-size: 9pt; color: #4b5563; } } }`}</style>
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
