// The booth's pairing with the program. The booth keeps a secret of its own,
// made once; the hello sends it sealed, and the program then knows this
// device from any other that takes its address: only the paired booth votes
// or gives a check-in back there.
import { type Answered, refusals } from '../api/client';
import { pairStation, stationChannel } from '../api/booth';
import { randomBytes, fromBase64Url, toBase64Url } from '../api/seal/bytes';

export const secretStorageKey = 'pelmora.puesto';
export const pairingRefusedText =
  'Este puesto ya está emparejado con otro equipo. Pide al docente «Volver a emparejar» en «Votación».';

// A browser that keeps nothing gets a secret for the page: it pairs, but
// after a reload it is another device to the program.
let pageSecret: Uint8Array | null = null;

/** This booth's secret: made once with the browser's random source, then kept. */
export function boothSecret(): Uint8Array {
  try {
    const kept = fromBase64Url(localStorage.getItem(secretStorageKey) ?? '');
    if (kept && kept.length === 32) return kept;
    const secret = randomBytes(32);
    localStorage.setItem(secretStorageKey, toBase64Url(secret));
    return secret;
  } catch {
    pageSecret ??= randomBytes(32);
    return pageSecret;
  }
}

/**
 * "paired": the booth has a channel; "waiting": its address is no station
 * yet; "refused": another device is paired at this address; "failed": the
 * program did not say. A hello that cannot reach the program rejects.
 */
export type HelloOutcome = 'paired' | 'waiting' | 'refused' | 'failed';

export async function hello(signal?: AbortSignal): Promise<HelloOutcome> {
  stationChannel.forget();
  const result = await pairStation(boothSecret(), signal);
  if (result.refusal === refusals.pairing) return 'refused';
  if (!result.ok) return 'failed';
  return result.data?.paired === true && stationChannel.has() ? 'paired' : 'waiting';
}

/** The refusals that a new hello mends: the channel is gone, or was never there. */
export function needsHello(result: Answered): boolean {
  return result.refusal === refusals.unknownChannel || result.refusal === refusals.pairingRequired;
}

/**
 * Sends a station write on the booth's channel; when the program no longer
 * knows that channel (it restarted, the teacher paired the booth again),
 * pairs again and sends it once more. Resolves to the last answer, or to
 * "refused" when another device holds the pairing.
 */
export async function onChannel<T>(
  send: () => Promise<Answered<T>>,
  signal?: AbortSignal,
): Promise<Answered<T> | 'refused'> {
  const first = await send();
  if (!needsHello(first)) return first;
  const pairing = await hello(signal);
  if (pairing === 'refused') return 'refused';
  return send();
}
