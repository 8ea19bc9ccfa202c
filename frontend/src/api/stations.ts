// The voting stations: the devices waiting to be enabled, the enabled ones,
// whether each is alive, and the address the students open.
import { del, get, post } from './client';

export interface Station {
  ip: string;
  label: string;
  enabled: boolean;
}

/** GET /api/stations: devices waiting to be enabled, and the stations. */
export interface StationLists {
  pending: string[] | null;
  stations: Station[] | null;
}

/** One enabled station of GET "/api/stations/health"; `lastSeen` null when never seen. */
export interface StationHealth {
  ip: string;
  lastSeen: string | null;
  /** A booth proved itself here: only it votes at this address. */
  paired?: boolean;
  /** Another device asked to pair at this address in the last ten minutes. */
  otherDevice?: boolean;
}

/** GET "/api/stations/health": the server's clock and the enabled stations. */
export interface StationsHealth {
  now: string;
  stations: StationHealth[] | null;
}

export const fetchStations = () => get<StationLists>('/api/stations');

export const enableStation = (ip: string) => post('/api/stations', { ip, label: '' });

export const removeStation = (ip: string) => del('/api/stations', { ip });

export const fetchStationsHealth = () => get<StationsHealth>('/api/stations/health');

/** "Volver a emparejar": the booth paired at `ip` was replaced; the next one that asks pairs. */
export const pairStationAgain = (ip: string) => post('/api/stations/pairing', { ip });

/** GET /api/address: the address the students open to vote. */
export const fetchVotingAddress = () => get<{ url: string }>('/api/address');
