import { list } from '../api/types';
import {
  type CandidateResult,
  type CourseParticipation,
  type PositionResult,
  isByGrade,
} from '../api/results';
import { blankOf, blanksByGrade, blanksWithoutCandidates } from '../reports/blanks';

/** A bar's fill in whole per cent; 0 when there is nothing to compare with. */
export function barPercent(count: number, total: number): number {
  return total > 0 ? Math.round((count / total) * 100) : 0;
}

export function sumCounts(candidates: readonly CandidateResult[]): number {
  return candidates.reduce((sum, candidate) => sum + candidate.count, 0);
}

// A spreadsheet program runs a cell that starts with one of these as a
// formula; a leading apostrophe makes it plain text there.
const FORMULA_START = /^[=+\-@\t\r]/;

function csvField(value: string | number): string {
  const text = String(value);
  const safe = FORMULA_START.test(text) ? `'${text}` : text;
  return `"${safe.replace(/"/g, '""')}"`;
}

type Row = (string | number)[];

/** Each row's count, then, with paper votes, its booth and paper parts. */
function countCells(count: number, paper: number | undefined, withPaper: boolean): Row {
  return withPaper ? [count, count - (paper ?? 0), paper ?? 0] : [count];
}

/**
 * A position's rows. With `byCourse` (the workbook), a position by grade
 * also gets each grade's blank votes, as «Resultados» shows them (how many
 * of them were on paper no ballot says); the CSV keeps only the whole
 * position's.
 */
function positionRows(
  position: PositionResult,
  withPaper: boolean,
  byCourse?: readonly CourseParticipation[] | null,
): Row[] {
  const rows: Row[] = list(position.candidates).map((c) => [
    position.name,
    c.name,
    ...countCells(c.count, c.paper, withPaper),
  ]);
  const byGrade = isByGrade(position);
  const blanks = byGrade && byCourse !== undefined ? blanksByGrade(position, byCourse) : null;
  const gradeLabel = (grade: string) => `${position.name} (Grado ${grade})`;
  // Per-grade winners would otherwise be missing from the file a school keeps.
  if (byGrade) {
    for (const group of list(position.groups)) {
      const label = gradeLabel(group.grade);
      for (const c of list(group.candidates)) {
        rows.push([label, c.name, ...countCells(c.count, c.paper, withPaper)]);
      }
      const blank = blankOf(blanks, group.grade) ?? 0;
      if (blank > 0) rows.push([label, 'En blanco', blank]);
    }
  }
  for (const b of blanksWithoutCandidates(position, blanks)) {
    rows.push([gradeLabel(b.grade), 'En blanco', b.blank]);
  }
  if (position.blank > 0) {
    rows.push([
      position.name,
      blanks ? 'En blanco (todo el cargo)' : 'En blanco',
      ...countCells(position.blank, position.paperBlank, withPaper),
    ]);
  }
  return rows;
}

/**
 * The results table, header first, as both downloads give it (the workbook
 * with `byCourse`); with paper votes, two more columns say how much of each
 * count came from each.
 */
function resultsRows(
  results: readonly PositionResult[],
  byCourse?: readonly CourseParticipation[] | null,
): Row[] {
  const withPaper = results.some((position) => position.paperBlank !== undefined);
  const header = withPaper
    ? ['Cargo', 'Candidato', 'Votos', 'Urna electrónica', 'Papel']
    : ['Cargo', 'Candidato', 'Votos'];
  return [header, ...results.flatMap((position) => positionRows(position, withPaper, byCourse))];
}

/** The results as CSV text, without the byte-order mark. */
export function resultsCsv(results: readonly PositionResult[]): string {
  return resultsRows(results)
    .map((row) => row.map(csvField).join(','))
    .join('\n');
}

export const RESULTS_WORKBOOK_NAME = 'resultados.xlsx';

/**
 * The same table as a workbook, for spreadsheet programs set up for a
 * language whose lists use ";" and so open a comma-separated file in one
 * column, with each grade's blank votes as «Resultados» gives them (from the
 * participation by course). Cells hold text or numbers, never formulas.
 */
export function resultsWorkbook(
  xlsx: typeof import('xlsx'),
  results: readonly PositionResult[],
  byCourse: readonly CourseParticipation[] | null,
): import('xlsx').WorkBook {
  const sheet = xlsx.utils.aoa_to_sheet(resultsRows(results, byCourse));
  sheet['!cols'] = [{ wch: 32 }, { wch: 28 }, { wch: 8 }, { wch: 16 }, { wch: 8 }];
  const workbook = xlsx.utils.book_new();
  xlsx.utils.book_append_sheet(workbook, sheet, 'Resultados');
  return workbook;
}

export const RESULTS_FILE_NAME = 'resultados.csv';

/** The download: a byte-order mark first, so spreadsheet programs read UTF-8. */
export function resultsCsvBlob(results: readonly PositionResult[]): Blob {
  return new Blob(['\uFEFF' + resultsCsv(results)], { type: 'text/csv;charset=utf-8' });
}
