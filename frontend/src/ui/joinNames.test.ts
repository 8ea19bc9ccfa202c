import { describe, expect, it } from 'vitest';
import { joinNames } from './joinNames';

describe('a list of names in a sentence', () => {
  it.each([
    [[], ''],
    [['Ana'], 'Ana'],
    [['Ana', 'Luis'], 'Ana y Luis'],
    [['Ana', 'Luis', 'Eva'], 'Ana, Luis y Eva'],
    [['Ana', 'Luis', 'Eva', 'Teo', 'Sol'], 'Ana, Luis, Eva y 2 más'],
  ])('%j reads %s', (names, text) => {
    expect(joinNames(names)).toBe(text);
  });
});
