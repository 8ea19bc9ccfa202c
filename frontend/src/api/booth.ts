// What the voting booth asks: whether its station is enabled, the ballot,
// its pairing with the program, and the vote it casts.
import type { CheckedIn } from './checkins';
import { memoryChannel } from './channels';
import { answered, get, sealed } from './client';
import { randomBytes, toBase64Url } from './seal/bytes';
import { type Vote, votePadTo, votePath } from './seal/vote';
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

// A station reads by its address: none of its reads needs a channel.
const byAddress = { channel: null };

export const fetchStationStatus = () => get<StationStatus>('/api/station', byAddress);

// Photos come as addresses: the browser fetches each once and keeps it, so
// the ballot that every poll revalidates stays small.
export const fetchBallot = () => get<Ballot>(ballotPath, byAddress);

/**
 * The channel that this booth's pairing opened: a vote and a check-in given
 * back prove with it that they come from the paired booth. Kept in the page:
 * the booth pairs again at each load.
 */
export const stationChannel = memoryChannel();

/** POST /api/station/pair: `paired` false while the address is no station. */
export interface Pairing {
  paired: boolean;
}

/** The booth's hello: sealed, since whoever read the secret could pair as this booth. */
export const pairStation = (secret: Uint8Array, signal?: AbortSignal) =>
  sealed<Pairing>(
    'POST',
    '/api/station/pair',
    { secret: toBase64Url(secret) },
    {
      channel: null,
      opened: (channel) => stationChannel.keep(channel),
      signal,
    },
  );

/**
 * Frees this station's check-in of `studentId`, the student the booth was
 * shown: they were not the one at the booth. A newer check-in stays. On the
 * station's channel: only the paired booth gives its check-in back.
 */
export const giveBackCheckIn = (studentId: string) =>
  answered('DELETE', '/api/station/checkin', { studentId }, { channel: stationChannel });

/**
 * POST /api/vote, sealed and on the station's channel, padded so that its
 * size tells nothing of the choices. Every attempt of one ballot carries the
 * same `castKey`: the server answers a repeat of a ballot it already counted
 * as it answered the first time, so a booth that lost the answer may simply
 * send it again.
 */
export function castVote(vote: Vote, positions: readonly Position[], signal?: AbortSignal) {
  const { studentId, choices, castKey } = vote;
  return sealed(
    'POST',
    votePath,
    { studentId, choices, castKey },
    {
      channel: stationChannel,
      padTo: votePadTo(positions, vote),
      signal,
    },
  );
}

/** A fresh name for one ballot: 24 random bytes as 32 characters of base64url. */
export function drawCastKey(): string {
  return toBase64Url(randomBytes(24));
}
