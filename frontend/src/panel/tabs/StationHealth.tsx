// Whether each enabled station is alive: a dot and a text beside it, from the
// server's record of when the station last asked for anything.
import { useCallback, useState } from 'react';
import { fetchStationsHealth, list } from '../../api';
import { PANEL_CYCLE_MS, usePolling } from '../usePolling';
import { type Liveness, livenessOf, livenessText } from '../stationHealth';

/** The liveness of each enabled station by address, reloaded every 3 s. */
export function useStationLiveness(): Map<string, Liveness> {
  const [health, setHealth] = useState<Map<string, Liveness>>(new Map());
  // A failing answer leaves the last marks on screen.
  const load = useCallback(async () => {
    const result = await fetchStationsHealth();
    if (!result.ok || !result.data) return;
    const { now, stations } = result.data;
    setHealth(new Map(list(stations).map((s) => [s.ip, livenessOf(s.lastSeen, now)])));
  }, []);
  usePolling(load, PANEL_CYCLE_MS);
  return health;
}

export function StationLiveness({ liveness }: { liveness: Liveness | undefined }) {
  if (!liveness) return null;
  return (
    <span className={`station-liveness station-${liveness.kind}`}>
      <span className="station-dot" aria-hidden="true" />
      {livenessText(liveness)}
    </span>
  );
}
