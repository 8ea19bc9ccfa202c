// Drives the booth: the requests, the status poll and the timers, feeding
// their outcomes to the pure state machine.
import { useCallback, useEffect, useReducer, useRef } from 'react';
import { castVote, fetchBallot, fetchStationStatus } from '../api/booth';
import { errorText, unreachableText } from '../api/client';
import { fetchRoll } from '../api/roll';
import { type Student, list } from '../api/types';
import {
  type BoothEvent,
  boothReducer,
  initialBoothState,
  isIdleWatched,
  isWaitingForServer,
} from './machine';
import { useInactivity } from './useInactivity';

export const statusPollMs = 3000;
/** A booth in any other state still tells the server it is alive this often. */
export const heartbeatMs = 10_000;
export const choicePauseMs = 700;
export const successScreenMs = 2600;

async function loadRoll(): Promise<Student[]> {
  const result = await fetchRoll();
  return result.ok ? list(result.data?.roll) : [];
}

export function useBooth() {
  const [state, dispatchToReducer] = useReducer(boothReducer, initialBoothState);
  const stateRef = useRef(state);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const checking = useRef(false);

  // Keeps stateRef current at once, so timer callbacks read the latest state.
  const dispatch = useCallback((event: BoothEvent) => {
    stateRef.current = boothReducer(stateRef.current, event);
    dispatchToReducer(event);
  }, []);

  const later = useCallback((ms: number, run: () => void) => {
    const id = setTimeout(() => {
      timers.current.delete(id);
      run();
    }, ms);
    timers.current.add(id);
  }, []);

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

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

  // The answer does not matter: a booth with a student at it notices the
  // closing of the voting or the removal of its station when it submits.
  const beating = !isWaitingForServer(state.phase);
  useEffect(() => {
    if (!beating) return;
    const id = setInterval(() => void fetchStationStatus().catch(() => undefined), heartbeatMs);
    return () => clearInterval(id);
  }, [beating]);

  const onIdle = useCallback(() => dispatch({ type: 'idleElapsed' }), [dispatch]);
  const onIdleTick = useCallback(() => dispatch({ type: 'idleTick' }), [dispatch]);
  useInactivity(isIdleWatched(state), state.idleCountdown !== null, onIdle, onIdleTick);

  const submit = useCallback(
    async (studentId: string, choices: Record<string, string>) => {
      const before = stateRef.current;
      dispatch({ type: 'submitting' });
      if (stateRef.current === before) return; // a second tap, or nothing to send
      let event: BoothEvent;
      try {
        const result = await castVote(studentId, choices);
        event = {
          type: 'voteAnswered',
          ok: result.ok,
          error: errorText(result, 'No se pudo registrar el voto.'),
        };
      } catch {
        event = { type: 'voteAnswered', ok: false, error: unreachableText };
      }
      dispatch(event);
      if (stateRef.current.phase === 'done')
        later(successScreenMs, () => dispatch({ type: 'doneElapsed' }));
    },
    [dispatch, later],
  );

  const choose = useCallback(
    (candidateId: string) => {
      const before = stateRef.current;
      dispatch({ type: 'optionChosen', candidateId });
      if (stateRef.current === before) return; // a second tap during the pause
      later(choicePauseMs, () => dispatch({ type: 'pauseEnded' }));
    },
    [dispatch, later],
  );

  /** Sends the reviewed ballot; for a student with no position, the participation. */
  const confirmVote = useCallback(() => {
    const now = stateRef.current;
    void submit(now.studentId, now.phase === 'review' ? now.choices : {});
  }, [submit]);

  const nextStudent = useCallback(async () => {
    try {
      dispatch({ type: 'nextStudent', roll: await loadRoll() });
    } catch {
      dispatch({ type: 'unreachable' });
    }
  }, [dispatch]);

  return {
    state,
    chooseGrade: (grade: string) => dispatch({ type: 'gradeChosen', grade }),
    chooseCourse: (course: string) => dispatch({ type: 'courseChosen', course }),
    chooseName: (name: string) => dispatch({ type: 'nameChosen', name }),
    continueToBallot: () => dispatch({ type: 'continue' }),
    choose,
    change: (index: number) => dispatch({ type: 'change', index }),
    confirmVote,
    notMe: () => dispatch({ type: 'notMe' }),
    notMeCancelled: () => dispatch({ type: 'notMeCancelled' }),
    notMeConfirmed: () => dispatch({ type: 'notMeConfirmed' }),
    stillHere: () => dispatch({ type: 'stillHere' }),
    nextStudent: () => void nextStudent(),
  };
}
