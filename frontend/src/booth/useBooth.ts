// Drives the booth: the requests a student's actions make and the timers
// between screens, feeding their outcomes to the pure state machine.
import { useCallback, useEffect, useReducer, useRef } from 'react';
import { drawCastKey, fetchBallot, giveBackCheckIn } from '../api/booth';
import { list } from '../api/types';
import { type BoothEvent, boothReducer, initialBoothState, isIdleWatched } from './machine';
import { onChannel } from './pairing';
import { loadRoll } from './rollKeeper';
import { useInactivity } from './useInactivity';
import { useLater } from './useLater';
import { checkInPollMs, useServerWatch } from './useServerWatch';
import { useVoteSender } from './useVoteSender';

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
  // station's check-in goes back with them, named, so that the server never
  // clears the next one instead.
  const givenBack = state.phase === 'backToJury' ? (state.givenBack?.studentId ?? '') : '';
  useEffect(() => {
    if (!givenBack) return;
    let again: ReturnType<typeof setTimeout> | undefined;
    let live = true;
    const giveBack = () =>
      onChannel(() => giveBackCheckIn(givenBack)).then(
        (answer) =>
          answer !== 'refused' &&
          answer.ok &&
          dispatch({ type: 'givenBack', studentId: givenBack }),
        // Lost on the way: until the jury cancelled it, the check-in would hold the station.
        () => {
          if (live) again = setTimeout(() => void giveBack(), checkInPollMs);
        },
      );
    void giveBack();
    return () => {
      live = false;
      clearTimeout(again);
    };
  }, [givenBack, dispatch]);

  const onIdle = useCallback(() => dispatch({ type: 'idleElapsed' }), [dispatch]);
  const onIdleTick = useCallback(() => dispatch({ type: 'idleTick' }), [dispatch]);
  useInactivity(isIdleWatched(state), state.idleCountdown !== null, onIdle, onIdleTick);

  // The ballot's name is drawn as the student first sees "Revisa tu voto".
  const reviewNeedsKey = state.phase === 'review' && !state.castKey;
  useEffect(() => {
    if (reviewNeedsKey) dispatch({ type: 'castKeyDrawn', castKey: drawCastKey() });
  }, [reviewNeedsKey, dispatch]);

  const { send, retryNow } = useVoteSender(dispatch);
  const submit = useCallback(
    async (studentId: string, choices: Record<string, string>) => {
      const before = stateRef.current;
      // A student with nothing to choose never saw the review: a key now.
      dispatch({ type: 'submitting', castKey: drawCastKey() });
      if (stateRef.current === before) return; // a second tap, or nothing to send
      const { castKey, ballot } = stateRef.current;
      const counted = await send({ studentId, choices, castKey }, list(ballot?.positions));
      if (counted) later(successScreenMs, () => dispatch({ type: 'doneElapsed' }));
    },
    [dispatch, later, send],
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
      // A close, or another election, since the last student shows here.
      const ballot = await fetchBallot();
      dispatch({ type: 'ballotHeard', ballot: ballot.ok ? ballot.data : null });
      if (stateRef.current.phase !== 'waiting') return;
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
    retryNow,
    nextStudent: () => void nextStudent(),
  };
}
