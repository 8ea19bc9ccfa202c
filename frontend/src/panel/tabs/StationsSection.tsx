import { useCallback, useState } from 'react';
import { type Station, enableStation, fetchStations, list, removeStation } from '../../api';
import { Button, Input, MessageLine } from '../../ui';
import { usePolling } from '../usePolling';
import { isIPAddress } from '../ipAddress';
import { StationLiveness, useStationLiveness } from './StationHealth';

const STATIONS_MS = 3000;
export const notAnIPText = 'Escribe una dirección IP, por ejemplo 192.168.1.42.';

/** The voting stations: devices waiting to be enabled and the enabled ones. */
export function StationsSection() {
  const [lists, setLists] = useState<{ pending: string[]; stations: Station[] }>({
    pending: [],
    stations: [],
  });
  const [typed, setTyped] = useState('');
  const [typedError, setTypedError] = useState('');
  const liveness = useStationLiveness();

  // A failing answer leaves the last lists on screen.
  const load = useCallback(async () => {
    const result = await fetchStations();
    if (result.ok && result.data) {
      setLists({ pending: list(result.data.pending), stations: list(result.data.stations) });
    }
  }, []);
  usePolling(load, STATIONS_MS);

  // Enabling and removing show no message: the reloaded lists tell.
  const enable = async (ip: string) => {
    await enableStation(ip);
    await load();
  };
  const remove = async (ip: string) => {
    await removeStation(ip);
    await load();
  };
  const addTyped = () => {
    const ip = typed.trim();
    if (!ip) return;
    if (!isIPAddress(ip)) return setTypedError(notAnIPText);
    setTypedError('');
    setTyped('');
    void enable(ip);
  };

  return (
    <div className="stations">
      <h2 className="stations-title">Puestos de votación</h2>
      <p className="muted small">
        Cuando un dispositivo abre la dirección, aparece aquí para que lo habilites. También puedes
        escribir su IP a mano.
      </p>
      {lists.pending.length > 0 && (
        <>
          <p className="mini-title">Dispositivos esperando habilitación</p>
          {lists.pending.map((ip) => (
            <div className="pending-device" key={ip}>
              <b className="mono">{ip}</b>
              <Button onClick={() => void enable(ip)} aria-label={`Habilitar ${ip}`}>
                Habilitar
              </Button>
            </div>
          ))}
        </>
      )}
      <div className="inline-row">
        <Input
          className="mono"
          aria-label="IP del puesto"
          placeholder="Ej: 192.168.1.42"
          value={typed}
          onChange={(e) => {
            setTyped(e.target.value);
            setTypedError('');
          }}
          onKeyDown={(e) => e.key === 'Enter' && addTyped()}
        />
        <Button variant="ghost" onClick={addTyped}>
          Añadir puesto
        </Button>
      </div>
      <MessageLine text={typedError} />
      <p className="mini-title">Puestos habilitados</p>
      {lists.stations.length === 0 ? (
        <p className="muted small">
          Aún no hay puestos habilitados. Tu propio equipo siempre puede votar para pruebas.
        </p>
      ) : (
        <ul className="bordered-list">
          {lists.stations.map((station) => (
            <li key={station.ip}>
              <span>
                <b className="mono">{station.ip}</b>
                {station.label && <span className="muted small"> {station.label}</span>}
                <StationLiveness liveness={liveness.get(station.ip)} />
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
