import { useCallback, useState } from 'react';
import {
  type StationCheckIn,
  type Student,
  cancelCheckIn,
  checkInStudent,
  errorText,
  fetchCheckIns,
  orUnreachable,
  fetchPaperVoters,
  fetchRoll,
  list,
  markOnPaper,
} from '../../api';
import { PANEL_CYCLE_MS, usePolling } from '../usePolling';

/**
 * The roll with its voted marks, the students who voted on paper and the
 * stations with whom each holds, reloaded at the panel's cycle and after
 * each change. The roll comes back as 304 while no vote is cast.
 */
export function useJuryTable() {
  const [roll, setRoll] = useState<Student[]>([]);
  const [stations, setStations] = useState<StationCheckIn[]>([]);
  const [onPaper, setOnPaper] = useState<ReadonlySet<string>>(new Set());

  // A failing answer leaves the last lists on screen.
  const load = useCallback(async () => {
    const [rollReply, table, paper] = await Promise.all([
      fetchRoll(),
      fetchCheckIns(),
      fetchPaperVoters(),
    ]);
    if (rollReply.ok) setRoll(list(rollReply.data?.roll));
    if (table.ok) setStations(list(table.data?.stations));
    if (paper.ok) setOnPaper(new Set(list(paper.data?.students)));
  }, []);
  usePolling(load, PANEL_CYCLE_MS);

  /** Checks the student in; why it was not, or '' on success. */
  const checkIn = async (studentId: string, station: string): Promise<string> => {
    const result = await orUnreachable(checkInStudent(studentId, station));
    await load().catch(() => undefined); // the next round shows the lists
    return result.ok ? '' : errorText(result, 'No se pudo habilitar.');
  };
  /** Clears the station's check-in; why it was not, or '' on success. */
  const cancel = async (station: string): Promise<string> => {
    const result = await orUnreachable(cancelCheckIn(station));
    await load().catch(() => undefined); // the next round shows the lists
    return result.ok ? '' : errorText(result, 'No se pudo cancelar.');
  };

  /** Marks the student as having voted on paper; why it was not, or '' on success. */
  const markPaper = async (studentId: string): Promise<string> => {
    const result = await orUnreachable(markOnPaper(studentId));
    await load().catch(() => undefined); // the next round shows the lists
    return result.ok ? '' : errorText(result, 'No se pudo marcar.');
  };

  return { roll, stations, onPaper, checkIn, cancel, markPaper };
}
