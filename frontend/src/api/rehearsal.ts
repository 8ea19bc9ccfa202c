// The rehearsal of the day ("simulacro"): voting on the real configuration
// before the first opening, whose ballots are erased afterwards.
import { get, post } from './client';

/** GET /api/rehearsal, and the answer to each action. */
export interface RehearsalStatus {
  state: 'none' | 'running' | 'ended';
  /** One may start now: the election was never opened and its ballot box is empty. */
  possible: boolean;
  /** After an erasure: how many ballots it held. */
  erased?: number;
}

export const fetchRehearsal = () => get<RehearsalStatus>('/api/rehearsal');

const act = (action: 'start' | 'end' | 'erase') =>
  post<RehearsalStatus>('/api/rehearsal', { action });

export const startRehearsal = () => act('start');
export const endRehearsal = () => act('end');
export const eraseRehearsal = () => act('erase');
