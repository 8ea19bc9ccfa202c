// Whether each enabled station is alive and paired: a dot and a text beside
// it, from the server's record of when the station last asked for anything
// and of the booth that proved itself there.
import { useCallback, useState } from 'react';
import { fetchStationsHealth, list, pairStationAgain } from '../../api';
import { LinkButton, useConfirm } from '../../ui';
import { PANEL_CYCLE_MS, usePolling } from '../usePolling';
import { type Liveness, livenessOf, livenessText } from '../stationHealth';

export interface StationMarks {
  liveness: Liveness;
  paired: boolean;
  /** Another device asked for this station's address. */
  otherDevice: boolean;
}

/** The marks of each enabled station by address, reloaded every 3 s; `reload` asks at once. */
export function useStationHealth() {
  const [health, setHealth] = useState<Map<string, StationMarks>>(new Map());
  // A failing answer leaves the last marks on screen.
  const load = useCallback(async () => {
    const result = await fetchStationsHealth();
    if (!result.ok || !result.data) return;
    const { now, stations } = result.data;
    const marks = list(stations).map((s): [string, StationMarks] => [
      s.ip,
      { liveness: livenessOf(s.lastSeen, now), paired: !!s.paired, otherDevice: !!s.otherDevice },
    ]);
    setHealth(new Map(marks));
  }, []);
  usePolling(load, PANEL_CYCLE_MS);
  return { health, reload: load };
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

/** "Emparejado" or "Sin emparejar"; "Volver a emparejar" when another device asked. */
export function StationPairing({
  ip,
  marks,
  onChanged,
}: {
  ip: string;
  marks: StationMarks | undefined;
  onChanged: () => void;
}) {
  const [dialog, confirm] = useConfirm();
  if (!marks) return null;
  async function pairAgain() {
    const yes = await confirm({
      title: `¿Volver a emparejar ${ip}?`,
      body: 'El equipo emparejado con esta dirección deja de votar aquí. El próximo equipo que abra la dirección de votación desde ella queda emparejado: úsalo si cambiaste la tableta de este puesto.',
      cancel: 'Cancelar',
      confirm: 'Volver a emparejar',
    });
    if (!yes) return;
    await pairStationAgain(ip).catch(() => undefined);
    onChanged();
  }
  return (
    <>
      <span className={`station-pairing ${marks.paired ? 'station-paired' : ''}`}>
        {marks.paired ? 'Emparejado' : 'Sin emparejar'}
      </span>
      {marks.otherDevice && (
        <LinkButton
          className="station-pair-again"
          aria-label={`Volver a emparejar ${ip}`}
          onClick={() => void pairAgain()}
        >
          Volver a emparejar
        </LinkButton>
      )}
      {dialog}
    </>
  );
}
