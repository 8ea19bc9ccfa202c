// What the voting booth asks: whether its station is enabled, the ballot,
// and the vote it casts.
import { get, post } from './client';
import type { Position } from './types';

/** GET /api/station: whether this device may vote, and its address as the server sees it. */
export interface StationStatus {
  enabled: boolean;
  ip: string;
}

export interface Ballot {
  title: string;
  open: boolean;
  positions: Position[] | null;
}

/** The ballot with each candidate's photo as the address of its own image. */
export const ballotPath = '/api/ballot?fotos=enlaces';

export const fetchStationStatus = () => get<StationStatus>('/api/station');

// Photos come as addresses: the browser fetches each once and keeps it, so
// the ballot that every poll revalidates stays small.
export const fetchBallot = () => get<Ballot>(ballotPath);

export const castVote = (studentId: string, choices: Record<string, string>) =>
  post('/api/vote', { studentId, choices });
