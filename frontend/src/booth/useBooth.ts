// Drives the booth: the requests, the status poll and the timers, feeding
// their outcomes to the pure state machine.
import { useCallback, useEffect, useReducer, useRef } from 'react';
import { errorText, get, post, unreachableText } from '../api/client';
import { type Student, list } from '../api/types';
import {
  type Ballot,
  type BoothEvent,
  boothReducer,
  initialBoothState,
  isWaitingForServer,
} from './machine';

export const statusPollMs = 3000;
export const choicePauseMs = 700;
export const successScreenMs = 2600;
/** The ballot with each candidate's photo as the address of its own image. */
export const ballotPath = '/api/ballot?fotos=enlaces';

async function loadRoll(): Promise<Student[]> {
  const result = await get<{ roll: Student[] | null }>('/api/roll');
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
      const station = await get<{ enabled: boolean; ip: string }>('/api/station');
      const enabled = station.ok && station.data?.enabled === true;
      dispatch({
        type: 'stationAnswered',
        ok: station.ok,
        enabled,
        ip: String(station.data?.ip ?? ''),
      });
      if (!enabled) return;
      // Photos come as addresses: the browser fetches each once and keeps
      // it, so the ballot that every poll revalidates stays small.
      const ballot = await get<Ballot>(ballotPath);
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

  const submit = useCallback(
    async (studentId: string, choices: Record<string, string>) => {
      dispatch({ type: 'submitting' });
      let event: BoothEvent;
      try {
        const result = await post('/api/vote', { studentId, choices });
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
      later(choicePauseMs, () => {
        dispatch({ type: 'pauseEnded' });
        const now = stateRef.current;
        if (now.phase === 'saving') void submit(now.studentId, now.choices);
      });
    },
    [dispatch, later, submit],
  );

  /** For a student with no position to vote on: records the participation. */
  const submitEmptyBallot = useCallback(() => {
    const now = stateRef.current;
    if (now.phase === 'voting') void submit(now.studentId, {});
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
    submitEmptyBallot,
    nextStudent: () => void nextStudent(),
  };
}
