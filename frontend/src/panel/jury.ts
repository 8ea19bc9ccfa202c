// The jury's search over the roll: pure, so that 5,000 students filter on
// every keystroke without asking the server.
import { type StationCheckIn, type Student, courseText } from '../api';
import { wallClock } from '../reports/dates';
import { type Liveness, livenessOf } from './stationHealth';

/** Lower case without accents: "Ríos" and "rios" match. */
function foldText(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

export interface SearchableStudent {
  student: Student;
  folded: string;
}

export function searchable(roll: readonly Student[]): SearchableStudent[] {
  return roll.map((student) => ({ student, folded: foldText(student.name) }));
}

export interface JuryFilter {
  text: string;
  grade: string;
  /** The course as "6-1", grade included. */
  course: string;
}

/** The students whose name holds the text anywhere, of the grade and course chosen. */
export function searchRoll(students: readonly SearchableStudent[], filter: JuryFilter): Student[] {
  const wanted = foldText(filter.text.trim());
  const found: Student[] = [];
  for (const { student, folded } of students) {
    if (filter.grade && student.grade !== filter.grade) continue;
    if (filter.course && courseText(student.grade, student.course) !== filter.course) continue;
    if (wanted && !folded.includes(wanted)) continue;
    found.push(student);
  }
  return found;
}

/** How the jury names a station: its label, or its address when unlabelled. */
export function stationName(station: Pick<StationCheckIn, 'ip' | 'label'>): string {
  return station.label || station.ip;
}

/**
 * The jury offers a station only while it is there: seen within the last
 * minute (a booth in use signals every 10 s, a waiting one every 2 s).
 */
export const connectedWithinMs = 60_000;

export function stationLiveness(station: StationCheckIn, now: string): Liveness {
  return livenessOf(station.lastSeen, now, connectedWithinMs);
}

/** The stations a student may be checked in at: free, and connected now. */
export function freeStations(stations: readonly StationCheckIn[], now: string): StationCheckIn[] {
  return stations.filter(
    (station) => station.studentId === null && stationLiveness(station, now).kind === 'online',
  );
}

/** The check-in's "HH:MM"; nothing for a free station. */
export function clockTime(time: string | null): string {
  return time ? wallClock(time) : '';
}
