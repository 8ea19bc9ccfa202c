// What the panel reads from and writes to spreadsheets, given the library
// (loadXlsx.ts loads it on demand; nothing here imports it statically).
type Xlsx = typeof import('xlsx');

/**
 * CSV files carry no declared encoding: UTF-8 (with or without a byte-order
 * mark) when the bytes are valid UTF-8, otherwise the Windows code page that
 * older spreadsheet programs write.
 */
export function decodeCsvBytes(bytes: Uint8Array): string {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return decodeWindows1252(bytes);
  }
}

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. Decoded by hand
// because some runtimes map that range as Latin-1 under this label.
const CP1252_HIGH =
  '\u20ac\x81\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\x8d\u017d\x8f' +
  '\x90\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\x9d\u017e\u0178';

function decodeWindows1252(bytes: Uint8Array): string {
  let text = '';
  for (const byte of bytes) {
    text += byte >= 0x80 && byte < 0xa0 ? CP1252_HIGH[byte - 0x80] : String.fromCharCode(byte);
  }
  return text;
}

export function isCsvFileName(name: string): boolean {
  return /\.(csv|txt)$/i.test(name.trim());
}

/**
 * The first sheet's rows as text cells, row i of the array being row i + 1
 * of the sheet, so that a row can be named as the spreadsheet numbers it. CSV is decoded
 * here and split with every cell kept as written, so that courses like "6-1"
 * or "03" are not turned into dates or numbers; spreadsheet cells give the
 * text the spreadsheet displays, falling back to their value.
 */
export function readRows(xlsx: Xlsx, bytes: Uint8Array, fileName: string): unknown[][] {
  const workbook = isCsvFileName(fileName)
    ? xlsx.read(decodeCsvBytes(bytes), { type: 'string', raw: true })
    : xlsx.read(bytes, { type: 'array' });
  const first = workbook.SheetNames[0];
  if (first === undefined) return [];
  const sheet = workbook.Sheets[first];
  const rows = xlsx.utils.sheet_to_json<unknown[]>(sheet, {
    header: 1,
    raw: false,
    blankrows: true,
    defval: '',
  });
  const top = sheet['!ref'] ? xlsx.utils.decode_range(sheet['!ref']).s.r : 0;
  return [...Array.from({ length: top }, () => []), ...rows];
}

export const TEMPLATE_FILE_NAME = 'plantilla-votantes.xlsx';

const TEMPLATE_ROWS = [
  ['Grado', 'Curso', 'Nombre'],
  ['11', 'A', 'Valentina Gómez'],
  ['11', 'A', 'Santiago Ramírez'],
  ['10', 'B', 'Mariana López'],
];

/** The template workbook: one sheet "Votantes" with headers and examples. */
export function buildTemplate(xlsx: Xlsx): import('xlsx').WorkBook {
  const sheet = xlsx.utils.aoa_to_sheet(TEMPLATE_ROWS);
  sheet['!cols'] = [{ wch: 8 }, { wch: 8 }, { wch: 28 }];
  const workbook = xlsx.utils.book_new();
  xlsx.utils.book_append_sheet(workbook, sheet, 'Votantes');
  return workbook;
}
