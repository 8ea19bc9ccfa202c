// What the voting booth asks: whether its station is enabled, the ballot,
// and the vote it casts.
import type { CheckedIn } from './checkins';
import { del, get, post } from './client';
import type { Position } from './types';

/** GET /api/station: whether this device may vote, and its address as the server sees it. */
export interface StationStatus {
  enabled: boolean;
  ip: string;
  /** With the jury's check-in: the student checked in here, or null. */
  checkIn?: CheckedIn | null;
  /** With the jury's check-in: this device is the teacher's computer, "Este computador". */
  thisComputer?: boolean;
  /** Present, true, while a rehearsal runs. */
  rehearsal?: boolean;
}

export interface Ballot {
  title: string;
  open: boolean;
  positions: Position[] | null;
  /** The jury checks each student in: the booth never shows the roll. */
  checkIn?: boolean;
  /** Present, true, while a rehearsal runs. */
  rehearsal?: boolean;
}

/** The ballot with each candidate's photo as the address of its own image. */
export const ballotPath = '/api/ballot?fotos=enlaces';

export const fetchStationStatus = () => get<StationStatus>('/api/station');

// Photos come as addresses: the browser fetches each once and keeps it, so
// the ballot that every poll revalidates stays small.
export const fetchBallot = () => get<Ballot>(ballotPath);

/**
 * Frees this station's check-in of `studentId`, the student the booth was
 * shown: they were not the one at the booth. A newer check-in stays.
 */
export const giveBackCheckIn = (studentId: string) => del('/api/station/checkin', { studentId });

/**
 * POST /api/vote. Every attempt of one ballot carries the same `castKey`: the
 * server answers a repeat of a ballot it already counted as it answered the
 * first time, so a booth that lost the answer may simply send it again.
 */
export const castVote = (
  studentId: string,
  choices: Record<string, string>,
  castKey: string,
  signal?: AbortSignal,
) => post('/api/vote', { studentId, choices, castKey }, signal);

/** A fresh name for one ballot: 24 random bytes as 32 characters of base64url. */
export function drawCastKey(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(24));
  return btoa(String.fromCharCode(...bytes))
    .replace(/\+/g, '-')
    .replace(/\//g, '_');
}
