// In the audit report: the opening record's seal beside the configuration
// as stored now, and the history of every opening and closing.
import { type OpeningRecord, fetchOpening, list } from '../api';
import { formatDateTime } from './dates';
import { eventLabel, isPaperCount, rehearsalHistoryLine, reopenedAfterBallots } from './history';
import { useAnswer } from './useAnswer';
import { counted } from '../ui/counted';

const paperVoters = (n: number) => counted(n, 'votante en papel', 'votantes en papel');

export function OpeningSection() {
  const state = useAnswer(fetchOpening, 'Sin acta de apertura.');
  if (state.kind === 'loading') return null;
  return (
    <section data-testid="opening-section">
      <h3 className="report-section">Acta de apertura</h3>
      {state.kind === 'failed' ? (
        <p className="muted">{state.error}</p>
      ) : (
        <OpeningCheck opening={state.report} />
      )}
    </section>
  );
}

function OpeningCheck({ opening }: { opening: OpeningRecord }) {
  const unchanged = opening.seal === opening.sealNow;
  const events = list(opening.events);
  return (
    <>
      <p className="muted small">
        Abierta el {formatDateTime(opening.openedAt)} con {opening.students} estudiantes en la lista
        y {opening.ballots} votos en la urna.
      </p>
      <div className="muted small">Sello de la configuración al abrir</div>
      <div className="seal-block" data-testid="opening-seal">
        {opening.seal}
      </div>
      <div className="muted small">Sello de la configuración guardada ahora</div>
      <div className="seal-block" data-testid="opening-seal-now">
        {opening.sealNow}
      </div>
      <p className={unchanged ? 'verdict verdict-ok' : 'verdict verdict-danger'} role="status">
        {unchanged
          ? 'La configuración no cambió desde la apertura'
          : 'La configuración cambió desde la apertura'}
      </p>

      <h3 className="report-section">Historial de la votación</h3>
      <ul className="dashed-lines voting-history" data-testid="voting-history">
        {events.map((event, i) =>
          event.kind === 'simulacro' ? (
            <li key={i}>
              <span>{rehearsalHistoryLine(event)}</span>
            </li>
          ) : (
            <li key={i}>
              <span>
                {eventLabel(event.kind)} · {formatDateTime(event.at)} · {event.user}
                {reopenedAfterBallots(events, i) && (
                  <span className="history-warning">
                    {' '}
                    Se reabrió la votación después de un cierre con votos
                  </span>
                )}
              </span>
              <b>
                {isPaperCount(event)
                  ? paperVoters(event.ballots)
                  : counted(event.ballots, 'voto', 'votos')}
              </b>
            </li>
          ),
        )}
      </ul>
    </>
  );
}
