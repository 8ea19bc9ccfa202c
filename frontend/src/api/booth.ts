// What the voting booth asks: whether its station is enabled, the ballot,
// and the vote it casts.
import { del, get, post } from './client';
import type { Position } from './types';

/** GET /api/station: whether this device may vote, and its address as the server sees it. */
export interface StationStatus {
  enabled: boolean;
  ip: string;
  /** With the jury's check-in: the student checked in here, or null. */
  checkIn?: CheckedIn | null;
}

/** The student whom the jury let into this station. */
export interface CheckedIn {
  studentId: string;
  name: string;
  grade: string;
  course: string;
}

export interface Ballot {
  title: string;
  open: boolean;
  positions: Position[] | null;
  /** The jury checks each student in: the booth never shows the roll. */
  checkIn?: boolean;
}

/** The ballot with each candidate's photo as the address of its own image. */
export const ballotPath = '/api/ballot?fotos=enlaces';

export const fetchStationStatus = () => get<StationStatus>('/api/station');

// Photos come as addresses: the browser fetches each once and keeps it, so
// the ballot that every poll revalidates stays small.
export const fetchBallot = () => get<Ballot>(ballotPath);

/** Frees this station's check-in: the student was not the one at the booth. */
export const giveBackCheckIn = () => del('/api/station/checkin');

export const castVote = (studentId: string, choices: Record<string, string>) =>
  post('/api/vote', { studentId, choices });
