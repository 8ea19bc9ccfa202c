// The jury's table: which student is checked in at each enabled station.
import { del, get, post } from './client';

/** One enabled station of GET "/api/checkins"; the student fields are null when it is free. */
export interface StationCheckIn {
  ip: string;
  label: string;
  studentId: string | null;
  name: string | null;
  grade: string | null;
  course: string | null;
  /** Local time of the check-in, RFC 3339. */
  since: string | null;
  /** The student this station last sent back to the jury, until it or they are checked in again. */
  returned: string | null;
  /** Local time the station's booth was last heard from; null: never since the program started. */
  lastSeen: string | null;
}

/** GET "/api/checkins": the server's clock, and each station with whom it holds. */
export interface CheckInTable {
  now: string;
  stations: StationCheckIn[] | null;
}

export const fetchCheckIns = (signal?: AbortSignal) => get<CheckInTable>('/api/checkins', signal);

export const checkInStudent = (studentId: string, station: string) =>
  post<StationCheckIn>('/api/checkins', { studentId, station });

export const cancelCheckIn = (station: string) => del(`/api/checkins/${station}`);
