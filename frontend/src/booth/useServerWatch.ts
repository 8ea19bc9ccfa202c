// The booth's watch over the server: the status check at load, asking again
// while it waits, and the heartbeat of a booth in use.
import { useCallback, useEffect, useRef } from 'react';
import { fetchBallot, fetchStationStatus } from '../api/booth';
import { fetchRoll } from '../api/roll';
import { type Student, list } from '../api/types';
import { type BoothEvent, type BoothState, isWaitingForServer } from './machine';

export const statusPollMs = 3000;
/** A booth in any other state still tells the server it is alive this often. */
export const heartbeatMs = 10_000;

export async function loadRoll(): Promise<Student[]> {
  const result = await fetchRoll();
  return result.ok ? list(result.data?.roll) : [];
}

export function useServerWatch(state: BoothState, dispatch: (event: BoothEvent) => void) {
  const checking = useRef(false);

  const checkStatus = useCallback(async () => {
    if (checking.current) return; // a slow answer is still on its way
    checking.current = true;
    try {
      const station = await fetchStationStatus();
      const enabled = station.ok && station.data?.enabled === true;
      dispatch({
        type: 'stationAnswered',
        ok: station.ok,
        enabled,
        ip: String(station.data?.ip ?? ''),
      });
      if (!enabled) return;
      const ballot = await fetchBallot();
      if (!ballot.ok || !ballot.data?.open) return dispatch({ type: 'ballotRefused' });
      dispatch({ type: 'ready', ballot: ballot.data, roll: await loadRoll() });
    } catch {
      dispatch({ type: 'unreachable' });
    } finally {
      checking.current = false;
    }
  }, [dispatch]);

  useEffect(() => {
    void checkStatus();
  }, [checkStatus]);

  // Only a booth that waits for the server asks again; a booth that could not
  // reach the server at load keeps trying too rather than hang on "Cargando…".
  const polling = isWaitingForServer(state.phase) && (state.phase !== 'loading' || state.offline);
  useEffect(() => {
    if (!polling) return;
    const id = setInterval(() => void checkStatus(), statusPollMs);
    return () => clearInterval(id);
  }, [polling, checkStatus]);

  // Only whether it arrives matters: a booth with a student at it notices the
  // closing of the voting or the removal of its station when it submits, but
  // the line that says the teacher's computer cannot be reached comes and
  // goes by itself (the program restarted, say).
  const beating = !isWaitingForServer(state.phase);
  useEffect(() => {
    if (!beating) return;
    const beat = () =>
      fetchStationStatus().then(
        () => dispatch({ type: 'reachable' }),
        () => dispatch({ type: 'unreachable' }),
      );
    const id = setInterval(() => void beat(), heartbeatMs);
    return () => clearInterval(id);
  }, [beating, dispatch]);
}
