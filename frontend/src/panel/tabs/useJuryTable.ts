import { useCallback, useState } from 'react';
import {
  type StationCheckIn,
  type Student,
  cancelCheckIn,
  checkInStudent,
  errorText,
  fetchCheckIns,
  orUnreachable,
  fetchRoll,
  list,
} from '../../api';
import { PANEL_CYCLE_MS, usePolling } from '../usePolling';

/**
 * The roll with its voted marks and the stations with whom each holds,
 * reloaded at the panel's cycle and after each change. The roll comes back
 * as 304 while no vote is cast.
 */
export function useJuryTable() {
  const [roll, setRoll] = useState<Student[]>([]);
  const [stations, setStations] = useState<StationCheckIn[]>([]);

  // A failing answer leaves the last lists on screen.
  const load = useCallback(async () => {
    const [rollReply, table] = await Promise.all([fetchRoll(), fetchCheckIns()]);
    if (rollReply.ok) setRoll(list(rollReply.data?.roll));
    if (table.ok) setStations(list(table.data?.stations));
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

  return { roll, stations, checkIn, cancel };
}
