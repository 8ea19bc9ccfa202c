import type { VotingEvent } from '../api';
import { wallClock } from './dates';

/**
 * Whether the event is an opening that followed a closing with ballots: the
 * results could have been seen before voting went on.
 */
export function reopenedAfterBallots(events: readonly VotingEvent[], index: number): boolean {
  const event = events[index];
  const before = index > 0 ? events[index - 1] : undefined;
  return event.kind === 'apertura' && before?.kind === 'cierre' && before.ballots > 0;
}

/** "apertura" and "cierre" as the history lists them. */
export function eventLabel(kind: string): string {
  if (kind === 'apertura') return 'Apertura';
  if (kind === 'cierre') return 'Cierre';
  return kind;
}

const isRehearsal = (event: VotingEvent) => event.kind === 'simulacro';

/** The history's one line for an erased rehearsal. */
export function rehearsalHistoryLine(event: VotingEvent): string {
  return `Simulacro: ${event.ballots} votos de prueba, borrados a las ${wallClock(event.at)} por ${event.user}`;
}

/** The opening record's lines for the rehearsals erased before it, oldest first. */
export function rehearsalsBeforeOpening(events: readonly VotingEvent[]): string[] {
  return events
    .filter(isRehearsal)
    .map(
      (event) =>
        `Antes de la apertura se hizo un simulacro de ${event.ballots} votos, borrado a las ${wallClock(event.at)}.`,
    );
}

/** The times voting opened again after its first opening, oldest first. */
export function reopeningTimes(events: readonly VotingEvent[]): string[] {
  return events
    .filter((event) => event.kind === 'apertura')
    .slice(1)
    .map((event) => event.at);
}
