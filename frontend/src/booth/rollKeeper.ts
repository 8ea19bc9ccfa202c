// The booth keeps the roll it has and asks, at every student's turn, only
// for the marks: the names change with an import, the marks with every vote,
// and the whole roll of a large school is a hundred times the marks on the
// school's Wi-Fi. The roll is read again only when its tag changes.
import { fetchRoll, fetchRollMarks } from '../api/roll';
import { type Student, list } from '../api/types';

let kept: { tag: string; roll: Student[] } | null = null;

/** Whether student `index` is marked in the hexadecimal bitmap `voted`. */
export function isMarked(voted: string, index: number): boolean {
  const byte = parseInt(voted.slice((index >> 3) * 2, (index >> 3) * 2 + 2), 16);
  return ((byte >> (index & 7)) & 1) === 1;
}

/** The roll with the marks of `voted`; students whose mark holds stay the same objects. */
function withMarks(roll: readonly Student[], voted: string): Student[] {
  return roll.map((student, i) => {
    const hasVoted = isMarked(voted, i);
    return student.hasVoted === hasVoted ? student : { ...student, hasVoted };
  });
}

/**
 * The roll with its current marks. The marks come first: a roll read after
 * them is at least as new, and a tag that then no longer matches only costs
 * one more reading of the roll.
 */
export async function loadRoll(): Promise<Student[]> {
  const marks = await fetchRollMarks();
  const current = marks.ok ? marks.data : null;
  if (current && kept?.tag === current.roll && kept.roll.length === current.count) {
    kept = { tag: kept.tag, roll: withMarks(kept.roll, current.voted) };
    return kept.roll;
  }
  const result = await fetchRoll({ channel: null });
  const roll = result.ok ? list(result.data?.roll) : [];
  kept = current && result.ok ? { tag: current.roll, roll } : null;
  return roll;
}

/** Forgets the kept roll (for tests). */
export function forgetRoll() {
  kept = null;
}
