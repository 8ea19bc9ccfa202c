// The record of the first opening of voting.
import { get } from './client';

/** One opening or closing of voting, as the server recorded it. */
export interface VotingEvent {
  at: string;
  /** "simulacro": a rehearsal erased, with its ballots and who erased it. */
  kind: 'apertura' | 'cierre' | 'simulacro' | string;
  user: string;
  ballots: number;
}

/** GET /api/opening: the record of the first opening and the history since. */
export interface OpeningRecord {
  openedAt: string;
  students: number;
  ballots: number;
  seal: string;
  sealNow: string;
  events: VotingEvent[] | null;
}

export const fetchOpening = () => get<OpeningRecord>('/api/opening');
