// A per-grade position's blank votes in each grade. A ballot names no grade,
// but a student can choose only a candidate of their own grade for such a
// position, so a grade's blanks are its voters less its candidates' votes:
// figures that the count and the participation already show.
import {
  type AuditReport,
  type CourseParticipation,
  type GradeResult,
  type PositionAudit,
  isByGrade,
  list,
} from '../api';

export interface GradeBlank {
  grade: string;
  blank: number;
}

function candidateVotes(group: GradeResult): number {
  return list(group.candidates).reduce((sum, candidate) => sum + candidate.count, 0);
}

/**
 * Each grade with voters and its blanks, in the order of the courses; null
 * when the figures do not add up to the position's blanks (a file changed
 * by hand, say), so that no grade shows a number that is not true.
 */
export function blanksByGrade(
  position: { groups?: GradeResult[] | null; blank: number },
  byCourse: readonly CourseParticipation[] | null | undefined,
): GradeBlank[] | null {
  const voters = new Map<string, number>();
  for (const course of list(byCourse)) {
    voters.set(course.grade, (voters.get(course.grade) ?? 0) + course.voted);
  }
  const chosen = new Map(list(position.groups).map((g) => [g.grade, candidateVotes(g)]));
  const blanks: GradeBlank[] = [];
  for (const [grade, voted] of voters) {
    const blank = voted - (chosen.get(grade) ?? 0);
    if (blank < 0) return null;
    blanks.push({ grade, blank });
  }
  const inAll = blanks.reduce((sum, b) => sum + b.blank, 0);
  const unknownGrade = [...chosen].some(([grade, votes]) => votes > 0 && !voters.has(grade));
  return inAll === position.blank && !unknownGrade ? blanks : null;
}

/** A position of the audit report beside the participation by course that gives its blanks. */
export interface PositionWithCourses {
  position: PositionAudit;
  byCourse: AuditReport['byCourse'];
}

/** `blanksByGrade` for a per-grade position; null for a position of the whole school. */
export function positionBlanks(
  position: PositionAudit,
  byCourse: AuditReport['byCourse'],
): GradeBlank[] | null {
  return isByGrade(position) ? blanksByGrade(position, byCourse) : null;
}

/** The blanks of `grade`, or undefined when they are not known. */
export function blankOf(blanks: readonly GradeBlank[] | null, grade: string): number | undefined {
  return blanks?.find((b) => b.grade === grade)?.blank;
}

/** The grades with blank votes but no candidate of the position: shown on their own. */
export function blanksWithoutCandidates(
  position: { groups?: GradeResult[] | null },
  blanks: readonly GradeBlank[] | null,
): GradeBlank[] {
  const withCandidates = new Set(list(position.groups).map((group) => group.grade));
  return list(blanks).filter((b) => b.blank > 0 && !withCandidates.has(b.grade));
}
