// The jury's search over the roll: pure, so that 5,000 students filter on
// every keystroke without asking the server.
import { type StationCheckIn, type Student, courseText } from '../api';
import { wallClock } from '../reports/dates';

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

export function freeStations(stations: readonly StationCheckIn[]): StationCheckIn[] {
  return stations.filter((station) => station.studentId === null);
}

/** The check-in's "HH:MM"; nothing for a free station. */
export function clockTime(time: string | null): string {
  return time ? wallClock(time) : '';
}
