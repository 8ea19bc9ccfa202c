// The paper count's form, pure: which figures the jury types (one group per
// position, or per grade of its candidates for a position by grade, as the
// tarjetón is printed), and the checks the server makes too, so that a
// count that does not add up is stopped before it is sent.
import { type PaperCountRow, type PaperState, type Position, isByGrade, list } from '../api';
import { counted } from '../ui/counted';

export interface PaperChoice {
  /** '' for "En blanco". */
  candidate: string;
  label: string;
}

/** The figures of one position among one grade's paper voters. */
export interface PaperGroup {
  position: string;
  positionName: string;
  /** '' for a position of the whole school. */
  grade: string;
  byGrade: boolean;
  voters: number;
  choices: PaperChoice[];
}

/** The groups in ballot order; a grade without candidates for a position has none there. */
export function paperGroups(positions: readonly Position[], state: PaperState): PaperGroup[] {
  const voters = new Map(list(state.byGrade).map((g) => [g.grade, g.voters]));
  const blank: PaperChoice = { candidate: '', label: 'En blanco' };
  return positions.flatMap((position): PaperGroup[] => {
    const candidates = list(position.candidates);
    const of = (grade: string) => candidates.filter((c) => (c.grade ?? '') === grade);
    const base = { position: position.id, positionName: position.name };
    if (!isByGrade(position)) {
      const choices = candidates.map((c) => ({ candidate: c.id, label: c.name }));
      return [
        { ...base, grade: '', byGrade: false, voters: state.voters, choices: [...choices, blank] },
      ];
    }
    const grades = [...new Set(candidates.map((c) => c.grade ?? ''))];
    return grades.map((grade) => ({
      ...base,
      grade,
      byGrade: true,
      voters: voters.get(grade) ?? 0,
      choices: [...of(grade).map((c) => ({ candidate: c.id, label: c.name })), blank],
    }));
  });
}

/** The typed text of every figure, by fieldKey. */
export type PaperValues = Record<string, string>;

export function fieldKey(group: Pick<PaperGroup, 'position' | 'grade'>, candidate: string): string {
  return JSON.stringify([group.position, group.grade, candidate]);
}

/** The saved count as the form's texts; a figure never saved reads ''. */
export function savedValues(groups: readonly PaperGroup[], state: PaperState): PaperValues {
  const saved = new Map(
    list(state.counts).map((row) => [fieldKey(row, row.candidate), String(row.count)]),
  );
  const values: PaperValues = {};
  for (const group of groups) {
    for (const choice of group.choices) {
      const key = fieldKey(group, choice.candidate);
      values[key] = saved.get(key) ?? (state.counts?.length ? '0' : '');
    }
  }
  return values;
}

/** A typed figure: '' is 0, anything but digits is no number. */
function figure(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  return /^\d{1,9}$/.test(trimmed) ? Number(trimmed) : null;
}

const votes = (n: number) => counted(n, 'voto', 'votos');
const voters = (n: number) => counted(n, 'votante', 'votantes');

/** Where a group is, as the messages name it. */
function place(group: PaperGroup): string {
  return group.byGrade
    ? `«${group.positionName}», grado ${group.grade},`
    : `«${group.positionName}»`;
}

/**
 * Why the count cannot be saved, worded as the server words it; '' when it
 * can. Every figure is a whole number, and every group adds up to its paper
 * voters.
 */
export function paperCountProblem(groups: readonly PaperGroup[], values: PaperValues): string {
  for (const group of groups) {
    for (const choice of group.choices) {
      if (figure(values[fieldKey(group, choice.candidate)] ?? '') === null) {
        return `escribe un número entero en «${choice.label}» de ${place(group).replace(/,$/, '')}`;
      }
    }
  }
  for (const group of groups) {
    const sum = group.choices.reduce(
      (total, choice) => total + (figure(values[fieldKey(group, choice.candidate)] ?? '') ?? 0),
      0,
    );
    if (sum !== group.voters) {
      const who = `${voters(group.voters)} en papel${group.byGrade ? ' de ese grado' : ''}`;
      return `el conteo en papel de ${place(group)} suma ${votes(sum)}, pero hay ${who}`;
    }
  }
  return '';
}

/** The rows the server takes: every figure of every group. */
export function paperRows(groups: readonly PaperGroup[], values: PaperValues): PaperCountRow[] {
  return groups.flatMap((group) =>
    group.choices.map((choice) => ({
      position: group.position,
      grade: group.grade,
      candidate: choice.candidate,
      count: figure(values[fieldKey(group, choice.candidate)] ?? '') ?? 0,
    })),
  );
}
