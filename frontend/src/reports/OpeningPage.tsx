// The opening record ("acta de apertura"), printable: signed by the jury
// before the first vote, it shows the ballot box empty and the seal of the
// configuration voting was opened with.
import { type OpeningRecord, fetchOpening, fetchResults, list } from '../api';
import { formatDateTime } from './dates';
import { rehearsalsBeforeOpening } from './history';
import { PrintButton, PrintedTitle, ReportFrame, Signatures } from './PageFrame';
import { useAnswer } from './useAnswer';
import { institutionOrDefault, useInstitution } from './useInstitution';
import './reports.css';

export function OpeningPage() {
  const state = useAnswer(fetchOpening, 'No disponible.');
  const results = useAnswer(fetchResults, '');
  const title = results.kind === 'ready' ? results.report.title : '';
  const [institution] = useInstitution();
  return (
    <ReportFrame state={state} centeredError>
      {(opening) => (
        <>
          <div className="report-toolbar screen-only">
            <h1>Acta de apertura</h1>
            <PrintButton />
          </div>
          <PrintedTitle title={title} />
          <OpeningCard opening={opening} title={title} institution={institution} />
        </>
      )}
    </ReportFrame>
  );
}

interface OpeningCardProps {
  opening: OpeningRecord;
  title: string;
  institution: string;
}

function OpeningCard({ opening, title, institution }: OpeningCardProps) {
  return (
    <article className="card report-card">
      <header className="acta-head">
        <h2 className="acta-title">Acta de apertura</h2>
        <p className="semibold">{institutionOrDefault(institution)}</p>
        <p>{title}</p>
        <p className="muted small">Apertura: {formatDateTime(opening.openedAt)}</p>
      </header>
      <p>
        Reunido el jurado de votación, se abre la votación con <b>{opening.students}</b> estudiantes
        en la lista.
      </p>
      <p className="semibold">Votos en la urna: {opening.ballots}</p>
      {rehearsalsBeforeOpening(list(opening.events)).map((line, i) => (
        <p key={i}>{line}</p>
      ))}
      <p className="muted small">
        Sello de la configuración (cargos, candidatos con sus fotos y lista de estudiantes). Si
        alguien cambia la configuración después, el reporte de auditoría lo mostrará.
      </p>
      <div className="seal-block" data-testid="opening-seal">
        {opening.seal}
      </div>
      <Signatures />
    </article>
  );
}
