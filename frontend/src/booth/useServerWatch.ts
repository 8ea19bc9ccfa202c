// The booth's watch over the server: the hello and the status check at load,
// asking again while it waits, and the heartbeat of a booth in use.
import { useCallback, useEffect, useRef } from 'react';
import {
  type Ballot,
  type StationStatus,
  fetchBallot,
  fetchStationStatus,
  stationChannel,
} from '../api/booth';
import type { ApiResult } from '../api/client';
import { list } from '../api/types';
import { loadRoll } from './rollKeeper';
import { type BoothEvent, type BoothState, isWaitingForJury, isWaitingForServer } from './machine';
import { hello } from './pairing';

export const statusPollMs = 3000;
/** A booth refused its pairing says hello again this often. */
export const pairingPollMs = 5000;
/** A booth waiting for the jury's check-in asks this often; unchanged answers are 304. */
export const checkInPollMs = 2000;
/** A booth in any other state still tells the server it is alive this often. */
export const heartbeatMs = 10_000;

type Dispatch = (event: BoothEvent) => void;

/** Whether the station's answer says a rehearsal runs; nothing from a failed one. */
function rehearsalIn(station: ApiResult<StationStatus>): boolean | undefined {
  return station.ok ? station.data?.rehearsal === true : undefined;
}

/** Says hello; true when another device holds the pairing, which the booth then shows. */
async function refusedPairing(dispatch: Dispatch): Promise<boolean> {
  if ((await hello()) !== 'refused') return false;
  dispatch({ type: 'pairingRefused' });
  return true;
}

// Every photo of the ballot is asked for as the ballot arrives (at load, or
// another election's between two students), and kept by the page: no
// request of a student's turn depends on what the student chooses.
const preloaded = new Map<string, HTMLImageElement>();
function preloadPhotos(ballot: Ballot) {
  for (const position of list(ballot.positions)) {
    for (const { photo } of list(position.candidates)) {
      if (!photo || preloaded.has(photo)) continue;
      const image = new Image();
      image.src = photo;
      preloaded.set(photo, image);
    }
  }
}

/**
 * Whether this device is a station, and the ballot and roll once it may
 * vote. `greet`: say hello first, as the booth does at load.
 */
async function askStationAndBallot(dispatch: Dispatch, greet = false) {
  if (greet && (await refusedPairing(dispatch))) return;
  const station = await fetchStationStatus();
  const enabled = station.ok && station.data?.enabled === true;
  dispatch({
    type: 'stationAnswered',
    ok: station.ok,
    enabled,
    ip: String(station.data?.ip ?? ''),
    thisComputer: station.data?.thisComputer === true,
    rehearsal: rehearsalIn(station),
  });
  if (!enabled) return;
  // Enabled, but without a channel: the pairing happens now.
  if (!stationChannel.has() && (await refusedPairing(dispatch))) return;
  const ballot = await fetchBallot();
  if (!ballot.ok || !ballot.data?.open) return dispatch({ type: 'ballotRefused' });
  // With the jury's check-in the roll never reaches the booth.
  if (ballot.data.checkIn) {
    const checkedIn = station.data?.checkIn ?? null;
    return dispatch({ type: 'ready', ballot: ballot.data, roll: [], checkedIn });
  }
  dispatch({ type: 'ready', ballot: ballot.data, roll: await loadRoll() });
}

/** Whom the jury checked in at this station, and the ballot as it is now. */
async function askCheckIn(dispatch: Dispatch) {
  const station = await fetchStationStatus();
  if (!station.ok) return dispatch({ type: 'unreachable' });
  const enabled = station.data?.enabled === true;
  const offered = station.data?.checkIn !== undefined;
  dispatch({
    type: 'checkInAnswered',
    enabled,
    checkedIn: station.data?.checkIn ?? null,
    offered,
    rehearsal: rehearsalIn(station),
  });
  if (!enabled || !offered) return;
  // A close, or another election opened meanwhile, shows only in the ballot
  // (answered 304 while it has not changed).
  const ballot = await fetchBallot();
  dispatch({ type: 'ballotHeard', ballot: ballot.ok ? ballot.data : null });
}

export function useServerWatch(state: BoothState, dispatch: Dispatch) {
  useEffect(() => {
    if (state.ballot) preloadPhotos(state.ballot);
  }, [state.ballot]);

  const checking = useRef(false);

  const askAlone = useCallback(
    async (question: (dispatch: Dispatch) => Promise<void>) => {
      if (checking.current) return; // a slow answer is still on its way
      checking.current = true;
      try {
        await question(dispatch);
      } catch {
        dispatch({ type: 'unreachable' });
      } finally {
        checking.current = false;
      }
    },
    [dispatch],
  );
  const checkStatus = useCallback(() => askAlone(askStationAndBallot), [askAlone]);
  const checkJury = useCallback(() => askAlone(askCheckIn), [askAlone]);
  const greetAndCheck = useCallback(
    () => askAlone((dispatch) => askStationAndBallot(dispatch, true)),
    [askAlone],
  );

  useEffect(() => {
    void greetAndCheck();
  }, [greetAndCheck]);

  // Refused: hello again until the teacher pairs this booth again.
  const refused = state.phase === 'pairingRefused';
  useEffect(() => {
    if (!refused) return;
    const id = setInterval(
      () =>
        void askAlone(async (dispatch) => {
          if ((await hello()) === 'refused') return;
          dispatch({ type: 'pairingAccepted' });
          await askStationAndBallot(dispatch);
        }),
      pairingPollMs,
    );
    return () => clearInterval(id);
  }, [refused, askAlone]);

  // Only a booth that waits for the server asks again; a booth that could not
  // reach the server at load keeps trying too rather than hang on "Cargando…".
  const polling = isWaitingForServer(state.phase) && (state.phase !== 'loading' || state.offline);
  useEffect(() => {
    if (!polling) return;
    const id = setInterval(() => void checkStatus(), statusPollMs);
    return () => clearInterval(id);
  }, [polling, checkStatus]);

  const askingJury = isWaitingForJury(state.phase);
  useEffect(() => {
    if (!askingJury) return;
    const id = setInterval(() => void checkJury(), checkInPollMs);
    return () => clearInterval(id);
  }, [askingJury, checkJury]);

  // Only whether it arrives matters: a booth with a student at it notices the
  // closing of the voting or the removal of its station when it submits, but
  // the line that says the teacher's computer cannot be reached comes and
  // goes by itself (the program restarted, say).
  const beating = !isWaitingForServer(state.phase) && !askingJury && !refused;
  useEffect(() => {
    if (!beating) return;
    const beat = () =>
      fetchStationStatus().then(
        (station) => dispatch({ type: 'reachable', rehearsal: rehearsalIn(station) }),
        () => dispatch({ type: 'unreachable' }),
      );
    const id = setInterval(() => void beat(), heartbeatMs);
    return () => clearInterval(id);
  }, [beating, dispatch]);
}
