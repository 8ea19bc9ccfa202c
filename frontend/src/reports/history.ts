import type { VotingEvent } from '../api';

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

/** The times voting opened again after its first opening, oldest first. */
export function reopeningTimes(events: readonly VotingEvent[]): string[] {
  return events
    .filter((event) => event.kind === 'apertura')
    .slice(1)
    .map((event) => event.at);
}
