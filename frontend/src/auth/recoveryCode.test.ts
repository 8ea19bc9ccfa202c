import { describe, expect, it } from 'vitest';
import { caretAfterFormat, formatRecoveryCode } from './recoveryCode';

describe('the recovery code as typed', () => {
  it.each([
    ['k3pa', 'K3PA'],
    ['k3pa7', 'K3PA-7'],
    ['k3pa-77qxm2rd', 'K3PA-77QX-M2RD'],
    ['K3PA 77QX M2RD', 'K3PA-77QX-M2RD'],
    ['  k3pa--77qx-m2rd  ', 'K3PA-77QX-M2RD'],
    ['k3pa-77qx-m2rdzz', 'K3PA-77QX-M2RD'],
    ['ñandú', 'ÑAND-Ú'],
    ['', ''],
  ])('%j shows as %j', (typed, shown) => {
    expect(formatRecoveryCode(typed)).toBe(shown);
  });

  it.each([
    // typed text, caret in it, caret in the formatted text
    ['K3PA7', 5, 6], // the fifth character pushes past the new dash
    ['K3PA-77QX-M2RD', 14, 14],
    ['K3PA-7x7QX', 7, 7], // typed inside the second group
    ['K3P-77QX', 3, 3], // a dash deleted: the caret stays after "P"
    ['x', 0, 0],
  ])('%j with the caret at %i keeps it at %i', (typed, caret, expected) => {
    expect(caretAfterFormat(typed, caret)).toBe(expected);
  });
});
