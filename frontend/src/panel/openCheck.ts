// The look over an election before voting opens: what is likely a slip of
// the set-up, each with the place that fixes it. Nothing here blocks the
// opening; the server alone decides that.
import { type ElectionDraft, type Position, courseText, list } from '../api';
import type { RollImport } from '../store';
import type { TabId } from './tabs';
import { counted } from '../ui/counted';
import { joinNames } from '../ui/joinNames';

/** Where a line sends the user: a tab, or the stations part of "Votación". */
export type CheckTarget = TabId | 'puestos';

export interface CheckLine {
  text: string;
  target: CheckTarget;
}

export interface CheckInput {
  election: ElectionDraft;
  /** Stations enabled besides this computer; null while unknown. */
  enabledStations: number | null;
  rollImport: RollImport | null;
  /** Juror and operator accounts; null or absent while unknown. */
  helperAccounts?: number | null;
}

export const allClearText = 'Todo listo para abrir la votación.';

/** Grades in the order people read them: 6, 7, …, 10, 11. */
const byGrade = (a: string, b: string) => a.localeCompare(b, 'es', { numeric: true });

export function openCheckLines({
  election,
  enabledStations,
  rollImport,
  helperAccounts = null,
}: CheckInput): CheckLine[] {
  if (!election.title) {
    return [{ text: 'La elección activa aún no tiene nombre.', target: 'elecciones' }];
  }
  const lines: CheckLine[] = [
    ...positionLines(election),
    ...candidateLines(election),
    ...gradeGapLines(election),
    ...importLines(election, rollImport),
  ];
  if (enabledStations === 0) {
    lines.push({
      text: 'No hay puestos de votación habilitados: solo este computador podrá votar.',
      target: 'puestos',
    });
  }
  lines.push(...checkInLines(election, enabledStations, helperAccounts));
  return lines;
}

/** With the jury's check-in somebody must sit at the table, and send students somewhere. */
function checkInLines(
  election: ElectionDraft,
  enabledStations: number | null,
  helperAccounts: number | null,
): CheckLine[] {
  if (!election.checkIn) return [];
  if (helperAccounts === 0) {
    return [
      {
        text: 'La identificación por el jurado está activa, pero no hay cuentas de jurado ni de operador.',
        target: 'usuarios',
      },
    ];
  }
  if (enabledStations === 0) {
    return [
      {
        text: 'La identificación por el jurado está activa, pero no hay puestos habilitados.',
        target: 'puestos',
      },
    ];
  }
  return [];
}

function positionLines(election: ElectionDraft): CheckLine[] {
  const lines: CheckLine[] = [];
  if (election.positions.length === 0) {
    lines.push({ text: 'La elección aún no tiene cargos.', target: 'cargos' });
  }
  for (const position of election.positions) {
    if (list(position.candidates).length === 0) {
      lines.push({ text: `«${position.name}» no tiene candidatos.`, target: 'candidatos' });
    }
  }
  if (election.roll.length === 0) {
    lines.push({ text: 'Aún no hay estudiantes en la lista de votantes.', target: 'padron' });
  }
  return lines;
}

/** Candidates whose grade, or course within the grade, no student of the roll has. */
function candidateLines(election: ElectionDraft): CheckLine[] {
  if (election.roll.length === 0) return [];
  const grades = new Set(election.roll.map((s) => s.grade));
  const courses = new Set(election.roll.map((s) => `${s.grade}|${s.course}`));
  const lines: CheckLine[] = [];
  for (const position of election.positions) {
    for (const candidate of list(position.candidates)) {
      const grade = candidate.grade ?? '';
      const course = candidate.course ?? '';
      const who = `«${candidate.name}» (${position.name})`;
      if (grade && !grades.has(grade)) {
        lines.push({
          text: `${who} tiene el grado «${grade}», que no está en la lista de votantes.`,
          target: 'candidatos',
        });
      } else if (grade && course && !courses.has(`${grade}|${course}`)) {
        lines.push({
          text: `${who} tiene el curso ${courseText(grade, course)}, que no está en la lista de votantes.`,
          target: 'candidatos',
        });
      }
    }
  }
  return lines;
}

/**
 * The booth drops a per-grade position for a student whose grade has no
 * candidate in it, and the tally counts that ballot as blank there.
 */
function gradeGapLines(election: ElectionDraft): CheckLine[] {
  const rollGrades = [...new Set(election.roll.map((s) => s.grade))].sort(byGrade);
  return election.positions
    .filter((p) => p.scope === 'grade' && list(p.candidates).length > 0)
    .flatMap((position) => {
      const missing = rollGrades.filter((grade) => !hasCandidateOfGrade(position, grade));
      if (missing.length === 0) return [];
      const who =
        missing.length === 1
          ? `Los estudiantes de grado ${missing[0]}`
          : `Los estudiantes de los grados ${joinNames(missing, missing.length)}`;
      return [
        {
          text: `${who} no verán «${position.name}»; su voto contará en blanco para ese cargo.`,
          target: 'candidatos' as const,
        },
      ];
    });
}

function hasCandidateOfGrade(position: Position, grade: string): boolean {
  return list(position.candidates).some((c) => c.grade === grade);
}

/** The key under which the server takes two roll rows for one student. */
function rowKey(row: { grade: string; course: string; name: string }): string {
  return `${row.grade.trim()}|${row.course.trim()}|${row.name.trim()}`.toLowerCase();
}

const rowText = (row: { grade: string; course: string; name: string }) =>
  `${row.grade.trim()}, ${row.course.trim()}, ${row.name.trim()}`;

/**
 * What the last import of this session left out or warned about, while the
 * roll is still the one that import left.
 */
function importLines(election: ElectionDraft, rollImport: RollImport | null): CheckLine[] {
  if (!rollImport || !sameRoll(election, rollImport)) return [];
  return [...leftOutLines(rollImport), ...warningLines(election, rollImport)];
}

function sameRoll(election: ElectionDraft, rollImport: RollImport): boolean {
  const ids = election.roll.map((s) => s.id);
  return (
    ids.length === rollImport.rollIds.length && ids.every((id, i) => id === rollImport.rollIds[i])
  );
}

function leftOutLines(rollImport: RollImport): CheckLine[] {
  const seen = new Set<string>();
  const repeated: string[] = [];
  for (const row of rollImport.sent) {
    const key = rowKey(row);
    if (seen.has(key)) repeated.push(`«${rowText(row)}»`);
    seen.add(key);
  }
  const dropped = Math.max(rollImport.sent.length - rollImport.total, 0);
  const count = rollImport.skipped.length + dropped;
  if (count === 0) return [];
  const details: string[] = [];
  // Named only when the repeats found here are exactly what the server dropped.
  if (dropped > 0 && repeated.length === dropped) {
    details.push(`${dropped === 1 ? 'repetida' : 'repetidas'}: ${joinNames(repeated, 5)}`);
  }
  const nameless = rollImport.skipped.map((line) => `«${line}»`);
  if (nameless.length > 0) details.push(`sin nombre: ${joinNames(nameless, 5)}`);
  const rows = counted(count, 'fila', 'filas');
  const said = details.length > 0 ? ` (${details.join('; ')})` : '';
  return [{ text: `La última carga de votantes dejó fuera ${rows}${said}.`, target: 'padron' }];
}

/** The import's warnings that the catalogue still does not answer, with who is in them. */
function warningLines(election: ElectionDraft, rollImport: RollImport): CheckLine[] {
  if (election.courses.length === 0) return [];
  const catalogue = new Set(election.courses.map((c) => `${c.grade}|${c.name}`));
  return rollImport.warnings.flatMap((warning) => {
    const students = election.roll.filter(
      (s) => `${s.grade} ${s.course}` === warning && !catalogue.has(`${s.grade}|${s.course}`),
    );
    if (students.length === 0) return [];
    return [
      {
        text: `${courseText(students[0].grade, students[0].course)} no está en «Grados y cursos»: ${joinNames(students.map((s) => s.name))}.`,
        target: 'padron' as const,
      },
    ];
  });
}
