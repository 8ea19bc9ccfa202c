import { useCallback, useState } from 'react';
import { type Station, enableStation, fetchStations, list, removeStation } from '../../api';
import { PANEL_CYCLE_MS, usePolling } from '../usePolling';

interface StationLists {
  pending: string[];
  stations: Station[];
}

/**
 * The devices waiting to be enabled and the enabled stations, reloaded every
 * 3 s and after each change.
 */
export function useStationLists() {
  const [lists, setLists] = useState<StationLists>({ pending: [], stations: [] });

  // A failing answer leaves the last lists on screen.
  const load = useCallback(async () => {
    const result = await fetchStations();
    if (result.ok && result.data) {
      setLists({ pending: list(result.data.pending), stations: list(result.data.stations) });
    }
  }, []);
  usePolling(load, PANEL_CYCLE_MS);

  // Enabling and removing show no message: the reloaded lists tell.
  const enable = async (ip: string) => {
    await enableStation(ip);
    await load();
  };
  const remove = async (ip: string) => {
    await removeStation(ip);
    await load();
  };

  return { ...lists, enable, remove };
}
