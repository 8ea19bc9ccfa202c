// Drives the booth: the requests a student's actions make and the timers
// between screens, feeding their outcomes to the pure state machine.
import { useCallback, useEffect, useReducer, useRef } from 'react';
import { castVote, giveBackCheckIn } from '../api/booth';
import { errorText, unreachableText } from '../api/client';
import { type BoothEvent, boothReducer, initialBoothState, isIdleWatched } from './machine';
import { useInactivity } from './useInactivity';
import { useLater } from './useLater';
import { loadRoll } from './rollKeeper';
import { useServerWatch } from './useServerWatch';

export const choicePauseMs = 700;
export const successScreenMs = 2600;

export function useBooth() {
  const [state, dispatchToReducer] = useReducer(boothReducer, initialBoothState);
  const stateRef = useRef(state);

  // Keeps stateRef current at once, so timer callbacks read the latest state.
  const dispatch = useCallback((event: BoothEvent) => {
    stateRef.current = boothReducer(stateRef.current, event);
    dispatchToReducer(event);
  }, []);

  const later = useLater();
  useServerWatch(state, dispatch);

  // "No soy yo" and the idle reset send the student back to the jury: the
  // station's check-in goes back with them.
  const sentBack = state.phase === 'backToJury' && state.givingBack;
  useEffect(() => {
    if (sentBack) giveBackCheckIn().catch(() => undefined);
  }, [sentBack]);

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
    begin: () => dispatch({ type: 'begin' }),
    notMeAtGreeting: () => dispatch({ type: 'notMeAtGreeting' }),
    stillHere: () => dispatch({ type: 'stillHere' }),
    nextStudent: () => void nextStudent(),
  };
}
