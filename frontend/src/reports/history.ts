import type { VotingEvent } from '../api';
import { counted } from '../ui/counted';
import { wallClock } from './dates';

/** The savings of the paper count, which the history lists beside the openings and closings. */
export function isPaperCount(event: VotingEvent): boolean {
  return event.kind === 'conteo en papel' || event.kind === 'cambio del conteo en papel';
}

/**
 * Whether the event is an opening that followed a closing with ballots: the
 * results could have been seen before voting went on. A paper count typed
 * in between changes nothing of that.
 */
export function reopenedAfterBallots(events: readonly VotingEvent[], index: number): boolean {
  if (events[index].kind !== 'apertura') return false;
  const before = events.slice(0, index).filter((event) => !isPaperCount(event));
  const last = before[before.length - 1];
  return last?.kind === 'cierre' && last.ballots > 0;
}

/** Each kind of event as the history lists it. */
export function eventLabel(kind: string): string {
  if (kind === 'apertura') return 'Apertura';
  if (kind === 'cierre') return 'Cierre';
  if (kind === 'conteo en papel') return 'Conteo en papel';
  if (kind === 'cambio del conteo en papel') return 'Cambio del conteo en papel';
  return kind;
}

const isRehearsal = (event: VotingEvent) => event.kind === 'simulacro';

/** The history's one line for an erased rehearsal. */
export function rehearsalHistoryLine(event: VotingEvent): string {
  const ballots = counted(event.ballots, 'voto de prueba, borrado', 'votos de prueba, borrados');
  return `Simulacro: ${ballots} a las ${wallClock(event.at)} por ${event.user}`;
}

/** The opening record's lines for the rehearsals erased before it, oldest first. */
export function rehearsalsBeforeOpening(events: readonly VotingEvent[]): string[] {
  return events
    .filter(isRehearsal)
    .map(
      (event) =>
        `Antes de la apertura se hizo un simulacro de ${counted(event.ballots, 'voto', 'votos')}, borrado a las ${wallClock(event.at)}.`,
    );
}

/** The times voting opened again after its first opening, oldest first. */
export function reopeningTimes(events: readonly VotingEvent[]): string[] {
  return events
    .filter((event) => event.kind === 'apertura')
    .slice(1)
    .map((event) => event.at);
}
