import { courseText } from '../api/types';
import { joinNames } from '../ui/joinNames';
import { chipText, nonBlankLines, splitFields } from './courses';

/** One student as the roll text carries it and as the server receives it. */
export interface RollEntry {
  grade: string;
  course: string;
  name: string;
}

/**
 * A student as the roll records it. Schools often write the course as
 * «Grados y cursos» and «Mesa» show it, "6-1" under grade 6: that is course
 * "1" of grade 6, not a course named "6-1". Every other form stays as written.
 */
export function rollEntry(grade: string, course: string, name: string): RollEntry {
  const prefix = `${grade}-`;
  const under = grade !== '' && course.length > prefix.length && course.startsWith(prefix);
  return { grade, course: under ? course.slice(prefix.length) : course, name };
}

export function rollLine(entry: RollEntry): string {
  return `${entry.grade}, ${entry.course}, ${entry.name}`;
}

export function rollToText(entries: readonly RollEntry[]): string {
  return entries.map(rollLine).join('\n');
}

/** The text with one more student at its end, where trailing blank lines were. */
export function withRollLine(text: string, entry: RollEntry): string {
  return (text.trim() ? `${text.replace(/\s+$/, '')}\n` : '') + rollLine(entry);
}

/** Names spread over several pieces come together with single spaces. */
function joinName(pieces: readonly string[]): string {
  return pieces
    .filter((piece) => piece !== '')
    .join(' ')
    .trim();
}

/**
 * Reads the text area: grade, course, then the name. Lines without a name are
 * dropped; an empty grade or course is still sent so the server can judge it.
 */
export function parseRollText(text: string): RollEntry[] {
  return nonBlankLines(text)
    .map(lineToEntry)
    .filter((entry) => entry.name !== '');
}

/** The lines of the text that carry no name, which are not sent. */
export function namelessLines(text: string): string[] {
  return nonBlankLines(text).filter((line) => lineToEntry(line).name === '');
}

function lineToEntry(line: string): RollEntry {
  const [grade = '', course = '', ...rest] = splitFields(line);
  return rollEntry(grade, course, joinName(rest));
}

/** A spreadsheet cell as text: empty when missing, else its text form, trimmed. */
export function cellText(cell: unknown): string {
  if (cell === undefined || cell === null) return '';
  return String(cell).trim();
}

function isHeader(cells: readonly string[]): boolean {
  return cells[0].toLowerCase().includes('grado');
}

/** A row of the file that gave no student, by its row number in the file. */
export interface DroppedRow {
  row: number;
  reason: string;
}

export interface RollRows {
  lines: string[];
  dropped: DroppedRow[];
}

const FIELD_WORDS = ['el grado', 'el curso', 'el nombre'] as const;

/** "falta el curso", "falta el grado y el nombre". */
function missingText(entry: RollEntry): string {
  const missing = [entry.grade, entry.course, entry.name]
    .map((value, i) => (value ? '' : FIELD_WORDS[i]))
    .filter((word) => word !== '');
  return `falta ${joinNames(missing)}`;
}

/**
 * Turns spreadsheet rows (row i of the array is row i + 1 of the file) into
 * roll lines, and says which rows gave no student and why. Columns are taken
 * by position only; a row whose first cell mentions "grado" is a header
 * wherever it stands, and blank rows are no one.
 */
export function readRollRows(rows: readonly (readonly unknown[])[]): RollRows {
  const lines: string[] = [];
  const dropped: DroppedRow[] = [];
  rows.forEach((row, index) => {
    const cells = Array.from(row, cellText);
    if (cells.every((cell) => cell === '') || isHeader(cells)) return;
    const entry = rollEntry(cells[0], cells[1] ?? '', joinName(cells.slice(2)));
    if (entry.grade && entry.course && entry.name) lines.push(rollLine(entry));
    else dropped.push({ row: index + 1, reason: missingText(entry) });
  });
  return { lines, dropped };
}

export function droppedRowText({ row, reason }: DroppedRow): string {
  return `Fila ${row}: ${reason}`;
}

type Catalogue = readonly { grade: string; name: string }[];

/** The students whose grade and course the catalogue lacks. */
export function outsideCatalogue(roll: readonly RollEntry[], catalogue: Catalogue): RollEntry[] {
  const known = new Set(catalogue.map(chipText));
  return roll.filter((entry) => !known.has(courseText(entry.grade, entry.course)));
}

/**
 * What the catalogue lacks for a roll: whole grades, and each course ("77-1")
 * once. Nothing without a catalogue: there is nothing to compare with.
 */
export interface MissingCourses {
  grades: string[];
  courses: string[];
}

export function missingCourses(roll: readonly RollEntry[], catalogue: Catalogue): MissingCourses {
  if (catalogue.length === 0) return { grades: [], courses: [] };
  const outside = outsideCatalogue(roll, catalogue);
  const knownGrades = new Set(catalogue.map((course) => course.grade));
  const distinct = (values: string[]) => [...new Set(values)];
  return {
    grades: distinct(outside.map((e) => e.grade).filter((grade) => !knownGrades.has(grade))),
    courses: distinct(outside.map((e) => courseText(e.grade, e.course))),
  };
}
