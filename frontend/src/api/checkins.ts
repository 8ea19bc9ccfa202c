// The jury's table: which student is checked in at each enabled station.
import { del, get, post } from './client';

/** The student whom the jury let into a station: the booth's check-in, a row of the table. */
export interface CheckedIn {
  studentId: string;
  name: string;
  grade: string;
  course: string;
}

/** One enabled station of GET "/api/checkins"; the student fields are null when it is free. */
export type StationCheckIn = { [Field in keyof CheckedIn]: CheckedIn[Field] | null } & {
  ip: string;
  label: string;
  /** Local time of the check-in, RFC 3339. */
  since: string | null;
  /** The student this station last sent back to the jury, until it or they are checked in again. */
  returned: string | null;
  /** Local time the station's booth was last heard from; null: never since the program started. */
  lastSeen: string | null;
};

/** GET "/api/checkins": the server's clock, and each station with whom it holds. */
export interface CheckInTable {
  now: string;
  stations: StationCheckIn[] | null;
}

export const fetchCheckIns = (signal?: AbortSignal) => get<CheckInTable>('/api/checkins', signal);

export const checkInStudent = (studentId: string, station: string) =>
  post<StationCheckIn>('/api/checkins', { studentId, station });

export const cancelCheckIn = (station: string) => del(`/api/checkins/${station}`);
