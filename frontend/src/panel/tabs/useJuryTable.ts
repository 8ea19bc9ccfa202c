import { useCallback, useRef, useState } from 'react';
import {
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

  const loadRoll = useCallback(async () => {
    if (asking.current.roll) return;
    asking.current.roll = true;
    try {
      const reply = await withinTime(rollAnswerMs, (signal) => fetchRoll(signal));
      if (reply.ok) setRoll(list(reply.data?.roll));
    } finally {
      asking.current.roll = false;
    }
  }, []);

  // Asked beside the roll, whose marks it names: a student who voted on paper.
  const loadPaper = useCallback(async () => {
    if (asking.current.paper) return;
    asking.current.paper = true;
    try {
      const reply = await withinTime(tableAnswerMs, (signal) => fetchPaperVoters(signal));
      if (reply.ok) setOnPaper(new Set(list(reply.data?.students)));
    } finally {
      asking.current.paper = false;
    }
  }, []);

  const loadTable = useCallback(async () => {
    if (asking.current.table) return;
    asking.current.table = true;
    try {
      const table = await withinTime(tableAnswerMs, (signal) => fetchCheckIns(signal));
      setLost(false);
      if (table.ok && table.data) {
        setStations(list(table.data.stations));
        setNow(table.data.now);
      }
    } catch {
      setLost(true);
    } finally {
      asking.current.table = false;
    }
  }, []);

  const load = useCallback(
    () => Promise.allSettled([loadRoll(), loadTable(), loadPaper()]),
    [loadRoll, loadTable, loadPaper],
  );
  usePolling(load, PANEL_CYCLE_MS);

  /** Checks the student in; why it was not, or '' on success. */
  const checkIn = async (studentId: string, station: string): Promise<string> => {
    const result = await orUnreachable(checkInStudent(studentId, station));
    await load(); // never rejects; a failing round leaves the lists to the next
    return result.ok ? '' : errorText(result, 'No se pudo habilitar.');
  };
  /** Clears the station's check-in; why it was not, or '' on success. */
  const cancel = async (station: string): Promise<string> => {
    const result = await orUnreachable(cancelCheckIn(station));
    await load();
    return result.ok ? '' : errorText(result, 'No se pudo cancelar.');
  };

  /** Marks the student as having voted on paper; why it was not, or '' on success. */
  const markPaper = async (studentId: string): Promise<string> => {
    const result = await orUnreachable(markOnPaper(studentId));
    await load();
    return result.ok ? '' : errorText(result, 'No se pudo marcar.');
  };

  return { roll, stations, now, lost, onPaper, checkIn, cancel, markPaper };
}
