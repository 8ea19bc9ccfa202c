import { describe, expect, it } from 'vitest';
import * as XLSX from 'xlsx';
import { barPercent, resultsCsv, resultsCsvBlob, resultsWorkbook, sumCounts } from './results';
import type { PositionResult } from '../api/results';

describe('bar percentages', () => {
  it.each([
    [10, 40, 25],
    [12, 25, 48],
    [8, 25, 32],
    [5, 25, 20],
    [1, 3, 33],
    [2, 3, 67],
    [0, 0, 0],
    [3, 0, 0],
  ])('%i of %i fills %i%%', (count, total, percent) => {
    expect(barPercent(count, total)).toBe(percent);
  });

  it('sums the counts of a group', () => {
    expect(
      sumCounts([
        { name: 'a', count: 4 },
        { name: 'b', count: 6 },
      ]),
    ).toBe(10);
  });
});

describe('results CSV', () => {
  const results: PositionResult[] = [
    {
      name: 'Personero',
      scope: 'all',
      candidates: [
        { name: 'Ana "La Profe" Ruiz', count: 12 },
        { name: 'Luis, Díaz', count: 8 },
      ],
      blank: 5,
    },
    {
      name: 'Representante',
      scope: 'grade',
      candidates: null,
      groups: [
        { grade: '10', candidates: [{ name: 'Eva', grade: '10', count: 3 }] },
        {
          grade: '11',
          candidates: [
            { name: 'Sol', grade: '11', count: 2 },
            { name: 'Río', count: 0 },
          ],
        },
      ],
      blank: 1,
    },
    { name: 'Contralor', scope: 'all', blank: 0 },
  ];

  it('quotes every field, writes per-grade groups and ends without a line break', () => {
    expect(resultsCsv(results)).toBe(
      [
        '"Cargo","Candidato","Votos"',
        '"Personero","Ana ""La Profe"" Ruiz","12"',
        '"Personero","Luis, Díaz","8"',
        '"Personero","En blanco","5"',
        '"Representante (Grado 10)","Eva","3"',
        '"Representante (Grado 11)","Sol","2"',
        '"Representante (Grado 11)","Río","0"',
        '"Representante","En blanco","1"',
      ].join('\n'),
    );
  });

  it('writes cells that a spreadsheet would run as formulas with a leading apostrophe', () => {
    const hostile: PositionResult[] = [
      {
        name: '=HYPERLINK("http://x")',
        scope: 'all',
        candidates: [
          { name: '+1', count: 1 },
          { name: '-2', count: 2 },
          { name: '@SUM(A1)', count: 3 },
          { name: '\tTab', count: 4 },
          { name: '\rCR', count: 5 },
          { name: 'Ana = Luis', count: 6 },
        ],
        blank: 0,
      },
    ];
    expect(resultsCsv(hostile).split('\n').slice(1)).toEqual([
      `"'=HYPERLINK(""http://x"")","'+1","1"`,
      `"'=HYPERLINK(""http://x"")","'-2","2"`,
      `"'=HYPERLINK(""http://x"")","'@SUM(A1)","3"`,
      `"'=HYPERLINK(""http://x"")","'\tTab","4"`,
      `"'=HYPERLINK(""http://x"")","'\rCR","5"`,
      `"'=HYPERLINK(""http://x"")","Ana = Luis","6"`,
    ]);
  });

  it('gives the same table as a workbook, with counts as numbers and no formulas', () => {
    const hostile: PositionResult[] = [
      { name: '=1+1', scope: 'all', candidates: [{ name: 'Ana', count: 2 }], blank: 0 },
    ];
    const bytes = XLSX.write(resultsWorkbook(XLSX, [...results, ...hostile], null), {
      type: 'array',
      bookType: 'xlsx',
    });
    const book = XLSX.read(bytes, { type: 'array' });
    const rows = XLSX.utils.sheet_to_json<unknown[]>(book.Sheets.Resultados, { header: 1 });
    expect(rows[1]).toEqual(['Personero', 'Ana "La Profe" Ruiz', 12]);
    expect(rows.at(-1)).toEqual(['=1+1', 'Ana', 2]);
    expect(Object.values(book.Sheets.Resultados).some((cell) => cell?.f)).toBe(false);
    expect(rows).toHaveLength(resultsCsv(results).split('\n').length + 1);
  });

  it("gives each grade's blank votes in the workbook as the results tab does", () => {
    // Grade 10: 5 voters, 3 for Eva; grade 11: 2 voters, 2 for Sol; grade 12:
    // 1 voter and no candidate. The position's 3 blanks, grade by grade.
    const byCourse = [
      { grade: '10', course: 'A', voted: 4, total: 9 },
      { grade: '10', course: 'B', voted: 1, total: 9 },
      { grade: '11', course: 'A', voted: 2, total: 9 },
      { grade: '12', course: 'A', voted: 1, total: 9 },
    ];
    const representante = { ...results[1], blank: 3 };
    const rows = (book: ReturnType<typeof resultsWorkbook>) =>
      XLSX.utils.sheet_to_json<unknown[]>(book.Sheets.Resultados, { header: 1 }).slice(1);
    expect(rows(resultsWorkbook(XLSX, [representante], byCourse))).toEqual([
      ['Representante (Grado 10)', 'Eva', 3],
      ['Representante (Grado 10)', 'En blanco', 2],
      ['Representante (Grado 11)', 'Sol', 2],
      ['Representante (Grado 11)', 'Río', 0],
      ['Representante (Grado 12)', 'En blanco', 1],
      ['Representante', 'En blanco (todo el cargo)', 3],
    ]);
    // Figures that do not add up give no grade a number, as on the screen;
    // the CSV keeps the whole position's blanks only.
    expect(rows(resultsWorkbook(XLSX, [{ ...representante, blank: 9 }], byCourse)).at(-1)).toEqual([
      'Representante',
      'En blanco',
      9,
    ]);
    expect(resultsCsv([representante]).split('\n').at(-1)).toBe('"Representante","En blanco","3"');
  });

  it('adds the booth and paper parts as two more columns only when there are paper votes', () => {
    const withPaper: PositionResult[] = [
      {
        name: 'Personero',
        scope: 'all',
        candidates: [{ name: 'Ana', count: 5, paper: 2 }],
        blank: 3,
        paperBlank: 1,
      },
      {
        name: 'Representante',
        scope: 'grade',
        groups: [{ grade: '6', candidates: [{ name: 'Sara', grade: '6', count: 1, paper: 0 }] }],
        blank: 0,
        paperBlank: 0,
      },
    ];
    expect(resultsCsv(withPaper).split('\n')).toEqual([
      '"Cargo","Candidato","Votos","Urna electrónica","Papel"',
      '"Personero","Ana","5","3","2"',
      '"Personero","En blanco","3","2","1"',
      '"Representante (Grado 6)","Sara","1","1","0"',
    ]);
  });

  it('is only the header row without results', () => {
    expect(resultsCsv([])).toBe('"Cargo","Candidato","Votos"');
  });

  it('starts the file with a byte-order mark', async () => {
    const blob = resultsCsvBlob([]);
    expect(blob.type).toBe('text/csv;charset=utf-8');
    const bytes = new Uint8Array(await blob.arrayBuffer());
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
  });
});
