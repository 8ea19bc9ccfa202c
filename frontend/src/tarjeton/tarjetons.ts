// Which tarjetones an election prints, pure: one for the whole school when
// no position is by grade, else one per grade, each with the positions and
// candidates a student of that grade finds at the booth, in the booth's order.
import { type ElectionDraft, list } from '../api';
import { type BallotPosition, distinctSorted, studentBallot } from '../booth/derive';

export interface Tarjeton {
  /** '' for the one tarjetón of the whole school. */
  grade: string;
  positions: BallotPosition[];
}

export function tarjetonsOf(election: Pick<ElectionDraft, 'positions' | 'roll' | 'courses'>) {
  const positions = list(election.positions);
  if (!positions.some((position) => position.scope === 'grade')) {
    return [{ grade: '', positions: studentBallot(positions, '') }];
  }
  // The booth's grades are the roll's; before a roll, the catalogue's, or the candidates'.
  const fromRoll = distinctSorted(list(election.roll).map((s) => s.grade));
  const fromCatalogue = distinctSorted(list(election.courses).map((c) => c.grade));
  const fromCandidates = distinctSorted(
    positions.flatMap((p) => list(p.candidates).map((c) => c.grade ?? '')),
  );
  const grades = [fromRoll, fromCatalogue, fromCandidates].find((g) => g.length > 0) ?? [];
  return grades
    .map((grade): Tarjeton => ({ grade, positions: studentBallot(positions, grade) }))
    .filter((tarjeton) => tarjeton.positions.length > 0);
}

/** "Tarjetón", or "Tarjetón · Grado 6" for one grade's. */
export function tarjetonTitle(tarjeton: Tarjeton): string {
  return tarjeton.grade ? `Tarjetón · Grado ${tarjeton.grade}` : 'Tarjetón';
}
