// Lists the booth derives from the roll and the ballot. Sorting is by plain
// character codes on purpose: it is what the teacher sees in the panel too,
// and it needs no locale data on the tablets.
import type { Candidate, Position, Student } from '../api/types';
import { list } from '../api/types';

export function byCharCode(a: string, b: string): number {
  if (a < b) return -1;
  return a > b ? 1 : 0;
}

export function distinctSorted(values: string[]): string[] {
  return [...new Set(values)].sort(byCharCode);
}

/** Every grade of the roll, voters included. */
export function gradesOf(roll: Student[]): string[] {
  return distinctSorted(roll.map((s) => s.grade));
}

export function coursesOf(roll: Student[], grade: string): string[] {
  return distinctSorted(roll.filter((s) => s.grade === grade).map((s) => s.course));
}

/** Names still to vote in one course; namesakes stay as separate entries. */
export function namesOf(roll: Student[], grade: string, course: string): string[] {
  return roll
    .filter((s) => s.grade === grade && s.course === course && !s.hasVoted)
    .map((s) => s.name)
    .sort(byCharCode);
}

/** The first student with these texts who has not voted yet. */
export function findAvailableStudent(
  roll: Student[],
  grade: string,
  course: string,
  name: string,
): Student | undefined {
  return roll.find(
    (s) => s.grade === grade && s.course === course && s.name === name && !s.hasVoted,
  );
}

export interface BallotPosition extends Omit<Position, 'candidates'> {
  candidates: Candidate[];
}

/**
 * The positions one student votes on: per-grade positions keep the candidates
 * of the student's grade only, and positions left without candidates go.
 */
export function studentBallot(
  positions: Position[] | null | undefined,
  grade: string,
): BallotPosition[] {
  return list(positions)
    .map((p) => {
      const candidates = list(p.candidates);
      return {
        ...p,
        candidates: p.scope === 'grade' ? candidates.filter((c) => c.grade === grade) : candidates,
      };
    })
    .filter((p) => p.candidates.length > 0);
}

/** "11-A" from a candidate's grade and course, leaving out an empty one. */
export function candidateDetail(candidate: Pick<Candidate, 'grade' | 'course'>): string {
  return [candidate.grade ?? '', candidate.course ?? ''].filter((part) => part !== '').join('-');
}

/** The letter shown in a candidate's disc when there is no photo. */
export function initialOf(name: string): string {
  const first = [...name.trim()][0] ?? '';
  return first.toUpperCase();
}
