import { Button } from '../../ui';
import { AddStation } from './AddStation';
import { StationLiveness, StationPairing, useStationHealth } from './StationHealth';
import { useStationLists } from './useStationLists';

/** The voting stations: devices waiting to be enabled and the enabled ones. */
export function StationsSection() {
  const { health, reload } = useStationHealth();
  const { pending, stations, enable, remove } = useStationLists();

  return (
    <div className="stations">
      <h2 className="stations-title">Puestos de votación</h2>
      <p className="muted small">
        Cuando un dispositivo abre la dirección, aparece aquí para que lo habilites. También puedes
        escribir su IP a mano.
      </p>
      {pending.length > 0 && (
        <>
          <p className="mini-title">Dispositivos esperando habilitación</p>
          {pending.map((ip) => (
            <div className="pending-device" key={ip}>
              <b className="mono">{ip}</b>
              <Button onClick={() => void enable(ip)} aria-label={`Habilitar ${ip}`}>
                Habilitar
              </Button>
            </div>
          ))}
        </>
      )}
      <AddStation onAdd={(ip) => void enable(ip)} />
      <p className="mini-title">Puestos habilitados</p>
      {stations.length === 0 ? (
        <p className="muted small">
          Aún no hay puestos habilitados. Tu propio equipo siempre puede votar para pruebas.
        </p>
      ) : (
        <ul className="bordered-list">
          {stations.map((station) => (
            <li key={station.ip}>
              <span>
                <b className="mono">{station.ip}</b>
                {station.label && <span className="muted small"> {station.label}</span>}
                <StationLiveness liveness={health.get(station.ip)?.liveness} />
                <StationPairing ip={station.ip} marks={health.get(station.ip)} onChanged={reload} />
              </span>
              <button
                type="button"
                className="danger-link"
                aria-label={`Quitar ${station.ip}`}
                onClick={() => void remove(station.ip)}
              >
                Quitar
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
