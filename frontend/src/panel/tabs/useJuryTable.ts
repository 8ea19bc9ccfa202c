import { useCallback, useRef, useState } from 'react';
import {
  type ApiResult,
  type StationCheckIn,
  type Student,
  cancelCheckIn,
  checkInStudent,
  errorText,
  fetchCheckIns,
  fetchPaperVoters,
  orUnreachable,
  fetchRoll,
  list,
  markOnPaper,
  withinTime,
} from '../../api';
import { PANEL_CYCLE_MS, usePolling } from '../usePolling';

/**
 * The jury's table is small: when it takes longer than this, the phone has
 * lost the program (the Wi-Fi, or the program closed), and says so.
 */
export const tableAnswerMs = 4000;
/** The roll may be large on a slow Wi-Fi, yet a lost request must end too. */
export const rollAnswerMs = 30_000;

/**
 * The roll with its voted marks, the students who voted on paper and the
 * stations with whom each holds, reloaded at the panel's cycle and after
 * each change. The roll comes back
 * as 304 while no vote is cast. A round that finds the program gone leaves
 * the last lists on screen and marks them as old, until it answers again.
 */
export function useJuryTable() {
  const [roll, setRoll] = useState<Student[]>([]);
  const [stations, setStations] = useState<StationCheckIn[]>([]);
  const [now, setNow] = useState('');
  // The program did not answer the last round; `now` says when it last did.
  const [lost, setLost] = useState(false);
  const [onPaper, setOnPaper] = useState<ReadonlySet<string>>(new Set());
  // A request still on its way is not doubled by the next round.
  const asking = useRef({ roll: false, table: false, paper: false });
  const alone = useCallback(
    async (which: keyof typeof asking.current, ask: () => Promise<void>) => {
      if (asking.current[which]) return;
      asking.current[which] = true;
      try {
        await ask();
      } finally {
        asking.current[which] = false;
      }
    },
    [],
  );

  const loadRoll = useCallback(
    () =>
      alone('roll', async () => {
        const reply = await withinTime(rollAnswerMs, (signal) => fetchRoll(signal));
        if (reply.ok) setRoll(list(reply.data?.roll));
      }),
    [alone],
  );

  // Asked beside the roll, whose marks it names: a student who voted on paper.
  const loadPaper = useCallback(
    () =>
      alone('paper', async () => {
        const reply = await withinTime(tableAnswerMs, (signal) => fetchPaperVoters(signal));
        if (reply.ok) setOnPaper(new Set(list(reply.data?.students)));
      }),
    [alone],
  );

  const loadTable = useCallback(
    () =>
      alone('table', async () => {
        try {
          const table = await withinTime(tableAnswerMs, (signal) => fetchCheckIns(signal));
          setLost(false);
          if (table.ok && table.data) {
            setStations(list(table.data.stations));
            setNow(table.data.now);
          }
        } catch {
          setLost(true);
        }
      }),
    [alone],
  );

  const load = useCallback(
    () => Promise.allSettled([loadRoll(), loadTable(), loadPaper()]),
    [loadRoll, loadTable, loadPaper],
  );
  usePolling(load, PANEL_CYCLE_MS);

  /** Sends a change, then reloads the lists; why it failed, or '' on success. */
  const change = async (sent: Promise<ApiResult>, failed: string): Promise<string> => {
    const result = await orUnreachable(sent);
    await load(); // never rejects; a failing round leaves the lists to the next
    return result.ok ? '' : errorText(result, failed);
  };
  /** Checks the student in; why it was not, or '' on success. */
  const checkIn = (studentId: string, station: string) =>
    change(checkInStudent(studentId, station), 'No se pudo habilitar.');
  /** Clears the station's check-in; why it was not, or '' on success. */
  const cancel = (station: string) => change(cancelCheckIn(station), 'No se pudo cancelar.');
  /** Marks the student as having voted on paper; why it was not, or '' on success. */
  const markPaper = (studentId: string) => change(markOnPaper(studentId), 'No se pudo marcar.');

  return { roll, stations, now, lost, onPaper, checkIn, cancel, markPaper };
}
