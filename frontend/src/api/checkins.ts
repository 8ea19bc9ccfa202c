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
}

export const fetchCheckIns = () => get<{ stations: StationCheckIn[] | null }>('/api/checkins');

export const checkInStudent = (studentId: string, station: string) =>
  post<StationCheckIn>('/api/checkins', { studentId, station });

export const cancelCheckIn = (station: string) => del(`/api/checkins/${station}`);
