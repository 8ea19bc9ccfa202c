// Sends a ballot until its outcome is known. School Wi-Fi loses requests and
// answers, and the teacher's computer may restart: an attempt that gets no
// answer in time, or a failure of the server, is tried again with the same
// key, which the server answers as the first time when the ballot had
// already counted. Only an answer decides: counted, or refused.
import { useCallback, useEffect, useRef } from 'react';
import { castVote } from '../api/booth';
import { errorText, withinTime } from '../api/client';
import type { Vote } from '../api/seal/vote';
import type { Position } from '../api/types';
import { type BoothEvent, voteFailedText } from './machine';
import { onChannel, pairingRefusedText } from './pairing';

/** An attempt that has no answer by then is taken as lost. */
export const attemptTimeoutMs = 10_000;
/** The waits after the first failures; then `steadyRetryMs` for ever. */
export const retryDelaysMs = [1000, 2000, 4000, 8000];
export const steadyRetryMs = 10_000;
/** How long a ballot is on its way before "Reintentar ahora" is offered. */
export const retryNowAfterMs = 60_000;
export const noConnectionText = 'Sin conexión con el computador del docente. Reintentando…';

type Attempt = { kind: 'counted' } | { kind: 'refused' | 'retry'; error: string };

async function attemptVote(vote: Vote, positions: readonly Position[]): Promise<Attempt> {
  try {
    const result = await withinTime(attemptTimeoutMs, (signal) =>
      onChannel(() => castVote(vote, positions, signal), signal),
    );
    // Another device holds this booth's pairing: the ballot waits, uncounted,
    // until the teacher pairs this booth again.
    if (result === 'refused') return { kind: 'retry', error: pairingRefusedText };
    if (result.ok) return { kind: 'counted' };
    // A failing server (a full disk, a stop under way) may do better soon;
    // a refusal of the ballot itself will not change.
    if (result.status >= 500) return { kind: 'retry', error: errorText(result, noConnectionText) };
    return { kind: 'refused', error: errorText(result, voteFailedText) };
  } catch {
    return { kind: 'retry', error: noConnectionText };
  }
}

function answerEvent(attempt: Attempt): BoothEvent {
  if (attempt.kind === 'counted') return { type: 'voteAnswered', ok: true, error: '' };
  return { type: 'voteAnswered', ok: false, error: attempt.error, retry: attempt.kind === 'retry' };
}

/**
 * `send` resolves once the ballot was counted (true) or refused (false), or
 * the booth went away (false); `retryNow` cuts the current wait short.
 */
export function useVoteSender(dispatch: (event: BoothEvent) => void) {
  const alive = useRef(true);
  const wake = useRef<(() => void) | null>(null);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      wake.current?.();
    };
  }, []);

  const pause = useCallback(
    (ms: number) =>
      new Promise<void>((resolve) => {
        const done = () => {
          clearTimeout(timer);
          wake.current = null;
          resolve();
        };
        const timer = setTimeout(done, ms);
        wake.current = done;
      }),
    [],
  );

  const send = useCallback(
    async (vote: Vote, positions: readonly Position[]) => {
      const offer = setTimeout(() => dispatch({ type: 'retryNowOffered' }), retryNowAfterMs);
      try {
        for (let failures = 0; alive.current; failures++) {
          const attempt = await attemptVote(vote, positions);
          if (!alive.current) break;
          dispatch(answerEvent(attempt));
          if (attempt.kind !== 'retry') return attempt.kind === 'counted';
          await pause(retryDelaysMs[failures] ?? steadyRetryMs);
        }
        return false;
      } finally {
        clearTimeout(offer);
      }
    },
    [dispatch, pause],
  );

  const retryNow = useCallback(() => wake.current?.(), []);
  return { send, retryNow };
}
