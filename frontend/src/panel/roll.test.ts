import { describe, expect, it } from 'vitest';
import * as XLSX from 'xlsx';
import {
  missingCourses,
  outsideCatalogue,
  parseRollText,
  readRollRows,
  rollEntry,
  rollToText,
  withRollLine,
} from './roll';
import { decodeCsvBytes, readRows, buildTemplate } from './spreadsheet';

describe('roll text', () => {
  it('reads grade, course and the rest as the name', () => {
    const text =
      '11, A, Ana Pérez\r\n\n  10;B;Gómez, Luis \n9, \t, Sin Curso\n8, C,\n7, D, Pérez, , Ana';
    expect(parseRollText(text)).toEqual([
      { grade: '11', course: 'A', name: 'Ana Pérez' },
      { grade: '10', course: 'B', name: 'Gómez Luis' },
      { grade: '9', course: '', name: 'Sin Curso' },
      { grade: '7', course: 'D', name: 'Pérez Ana' },
    ]);
  });

  it('writes one line per student that reads back the same', () => {
    const roll = [
      { grade: '11', course: 'A', name: 'Ana Pérez' },
      { grade: '6', course: '1', name: 'Luis' },
    ];
    expect(rollToText(roll)).toBe('11, A, Ana Pérez\n6, 1, Luis');
    expect(parseRollText(rollToText(roll))).toEqual(roll);
  });

  it.each([
    ['', '6, A, Luis'],
    [' \n\t', '6, A, Luis'],
    ['11, A, Ana', '11, A, Ana\n6, A, Luis'],
    ['11, A, Ana\n\n  ', '11, A, Ana\n6, A, Luis'],
  ])('adds a student after %j on a line of its own', (text, expected) => {
    expect(withRollLine(text, { grade: '6', course: 'A', name: 'Luis' })).toBe(expected);
  });
});

describe('a course written with its grade', () => {
  it.each([
    ['6', '6-1', '1'],
    ['11', '11-A', 'A'],
    ['10', '10-B-2', 'B-2'],
    ['6', '7-1', '7-1'], // another grade's prefix is a name of its own
    ['1', '11-1', '11-1'],
    ['6', '6-', '6-'],
    ['6', '6 - 1', '6 - 1'],
    ['6', '61', '61'],
    ['', '-1', '-1'],
    ['6', '1', '1'],
  ])('under grade %j, %j reads as course %j', (grade, course, expected) => {
    expect(rollEntry(grade, course, 'Ana').course).toBe(expected);
  });

  it('holds in typed lines, in file rows and in quick add', () => {
    expect(parseRollText('6, 6-1, Ana\n7; 7-2; Luis')).toEqual([
      { grade: '6', course: '1', name: 'Ana' },
      { grade: '7', course: '2', name: 'Luis' },
    ]);
    expect(
      readRollRows([
        ['Grado', 'Curso', 'Nombre'],
        [6, '6-1', 'Ana'],
      ]).lines,
    ).toEqual(['6, 1, Ana']);
    expect(withRollLine('', rollEntry('6', '6-1', 'Eva'))).toBe('6, 1, Eva');
  });
});

describe('spreadsheet rows to roll lines', () => {
  it('skips headers and blank rows, joins name columns and reports each dropped row', () => {
    const rows = [
      ['Grado', 'Curso', 'Nombre'],
      [11, 'A', 'Ana María', 'Pérez Gómez'],
      [],
      ['GRADO 11'],
      ['10', '', 'Sin Curso'],
      ['10', 'B', ''],
      [' 9 ', ' C ', ' Luis ', '', 'Díaz'],
      [null, 'A', 'Nadie'],
    ];
    expect(readRollRows(rows)).toEqual({
      lines: ['11, A, Ana María Pérez Gómez', '9, C, Luis Díaz'],
      dropped: [
        { row: 5, reason: 'falta el curso' },
        { row: 6, reason: 'falta el nombre' },
        { row: 8, reason: 'falta el grado' },
      ],
    });
  });

  it('numbers dropped rows as the file does, blank rows and a sheet starting low included', () => {
    const csv = new TextEncoder().encode(
      'Grado;Curso;Nombre\n10;A;Ana\n\n;;\n11;;Estudiante Sin Curso\n;B;\n',
    );
    expect(readRollRows(readRows(XLSX, csv, 'lista.csv')).dropped).toEqual([
      { row: 5, reason: 'falta el curso' },
      { row: 6, reason: 'falta el grado y el nombre' },
    ]);
    const sheet = XLSX.utils.aoa_to_sheet([]);
    XLSX.utils.sheet_add_aoa(
      sheet,
      [
        ['Grado', 'Curso', 'Nombre'],
        ['7', '', 'Eva'],
      ],
      { origin: 'A3' },
    );
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, 'Lista');
    const bytes = new Uint8Array(XLSX.write(book, { type: 'array', bookType: 'xlsx' }));
    expect(readRollRows(readRows(XLSX, bytes, 'lista.xlsx')).dropped).toEqual([
      { row: 4, reason: 'falta el curso' },
    ]);
  });

  it('finds the students whose grade and course the catalogue lacks', () => {
    const roll = parseRollText('7, 1, Ana\n77, 1, Luis\n7, 2, Eva\nTransición, A, Leo');
    const catalogue = [
      { grade: '7', name: '1' },
      { grade: 'Transición', name: 'A' },
    ];
    expect(outsideCatalogue(roll, catalogue).map((e) => e.name)).toEqual(['Luis', 'Eva']);
    expect(missingCourses(roll, catalogue)).toEqual({ grades: ['77'], courses: ['77-1', '7-2'] });
    expect(missingCourses(roll, [])).toEqual({ grades: [], courses: [] });
  });
});

function cp1252(text: string): Uint8Array {
  // Only Latin-1 letters are used here, where Windows-1252 agrees with Unicode.
  return Uint8Array.from(text, (ch) => ch.charCodeAt(0));
}

describe('reading roll files', () => {
  const csvText = 'Grado,Curso,Nombre\n6,6-1,José Peña\n11,03,Ana\n';
  const expected = ['6, 1, José Peña', '11, 03, Ana'];
  const utf8 = new TextEncoder().encode(csvText);
  const withBom = new Uint8Array([0xef, 0xbb, 0xbf, ...utf8]);

  it.each([
    ['UTF-8 without a byte-order mark', utf8],
    ['UTF-8 with a byte-order mark', withBom],
    ['Windows-1252', cp1252(csvText)],
    ['semicolons', new TextEncoder().encode(csvText.replace(/,/g, ';'))],
  ])('keeps CSV cells as written (%s)', (_, bytes) => {
    expect(readRollRows(readRows(XLSX, bytes, 'lista.csv')).lines).toEqual(expected);
  });

  it('splits semicolon files with quoted commas in names', () => {
    const bytes = new TextEncoder().encode('Grado;Curso;Nombre\r\n10;B;"Gómez, Luis"\r\n');
    expect(readRollRows(readRows(XLSX, bytes, 'LISTA.CSV')).lines).toEqual(['10, B, Gómez, Luis']);
  });

  it('decodes invalid UTF-8 as Windows-1252', () => {
    expect(decodeCsvBytes(new Uint8Array([0x4a, 0x6f, 0x73, 0xe9, 0x80]))).toBe('José€');
  });

  it.each([['xlsx' as const], ['biff8' as const]])(
    'takes %s cells as displayed, only from the first sheet',
    (bookType) => {
      const rows = [
        ['Grado', 'Curso', 'Nombre', 'Apellidos'],
        [6, '6-1', 'José', 'Peña'],
        [11, 3, 'Ana', ''],
      ];
      const book = XLSX.utils.book_new();
      const sheet = XLSX.utils.aoa_to_sheet(rows);
      sheet['B3'].z = '00'; // the course shows as "03"
      XLSX.utils.book_append_sheet(book, sheet, 'Lista');
      XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet([[7, 'Z', 'Otra Hoja']]), 'Otra');
      const bytes = new Uint8Array(XLSX.write(book, { type: 'array', bookType }));
      const name = bookType === 'xlsx' ? 'lista.xlsx' : 'lista.xls';
      expect(readRollRows(readRows(XLSX, bytes, name)).lines).toEqual([
        '6, 1, José Peña',
        '11, 03, Ana',
      ]);
    },
  );

  it('rejects bytes that are no workbook', () => {
    expect(() => readRows(XLSX, new Uint8Array([0x50, 0x4b, 3, 4, 0, 0]), 'x.xlsx')).toThrow();
  });

  it('builds the template that reads back as three students', () => {
    const book = buildTemplate(XLSX);
    expect(book.SheetNames).toEqual(['Votantes']);
    const sheet = book.Sheets.Votantes;
    expect(sheet['!cols']).toEqual([{ wch: 8 }, { wch: 8 }, { wch: 28 }]);
    const bytes = new Uint8Array(XLSX.write(book, { type: 'array', bookType: 'xlsx' }));
    const lines = readRollRows(readRows(XLSX, bytes, 'plantilla-votantes.xlsx')).lines;
    expect(lines.map((line) => line.split(', ').slice(0, 2).join())).toEqual([
      '11,A',
      '11,A',
      '10,B',
    ]);
  });
});
