import { nonBlankLines, splitFields } from './courses';

/** One student as the roll text carries it and as the server receives it. */
export interface RollEntry {
  grade: string;
  course: string;
  name: string;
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
  return { grade, course, name: joinName(rest) };
}

/** A spreadsheet cell as text: empty when missing, else its text form, trimmed. */
export function cellText(cell: unknown): string {
  if (cell === undefined || cell === null) return '';
  return String(cell).trim();
}

function isHeader(cells: readonly string[]): boolean {
  return cells[0].toLowerCase().includes('grado');
}

/**
 * Turns spreadsheet rows into roll lines. Columns are taken by position only;
 * a row whose first cell mentions "grado" is a header wherever it stands.
 */
export function rowsToRollLines(rows: readonly (readonly unknown[])[]): string[] {
  const lines: string[] = [];
  for (const row of rows) {
    if (row.length === 0) continue;
    const cells = Array.from(row, cellText);
    if (isHeader(cells)) continue;
    const entry = { grade: cells[0], course: cells[1] ?? '', name: joinName(cells.slice(2)) };
    if (entry.grade && entry.course && entry.name) lines.push(rollLine(entry));
  }
  return lines;
}
