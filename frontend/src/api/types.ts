// JSON shapes that several features exchange with the server; each feature's
// own replies live in its module beside this one. Lists the server leaves out or sends
// as null are typed as optional/nullable; readers go through `list()`.

export type Role = 'admin' | 'operador' | 'jurado';

export interface Candidate {
  id: string;
  name: string;
  grade?: string;
  course?: string;
  photo?: string;
}

export interface Position {
  id: string;
  name: string;
  scope: string;
  candidates: Candidate[] | null;
}

export interface Course {
  grade: string;
  name: string;
}

export interface Student {
  id: string;
  grade: string;
  course: string;
  name: string;
  hasVoted: boolean;
}

/** The parts of the active election that the panel edits. */
export interface ElectionDraft {
  title: string;
  positions: Position[];
  courses: Course[];
  roll: Student[];
  /** The jury checks each student in at a station before they vote. */
  checkIn: boolean;
}

/** A missing or null list reads as an empty one everywhere in the app. */
export function list<T>(value: readonly T[] | null | undefined): T[] {
  return Array.isArray(value) ? [...value] : [];
}

/**
 * A course as every screen and page writes it for a person: "6-1", the grade
 * and the course's name joined by "-", as «Grados y cursos» edits it.
 */
export function courseText(grade: string, course: string): string {
  return `${grade}-${course}`;
}
