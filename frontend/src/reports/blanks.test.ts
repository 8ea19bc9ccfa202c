import { describe, expect, it } from 'vitest';
import { blanksByGrade, blanksWithoutCandidates } from './blanks';

const course = (grade: string, name: string, voted: number) => ({
  grade,
  course: name,
  voted,
  total: 30,
});
const group = (grade: string, ...counts: number[]) => ({
  grade,
  candidates: counts.map((count, i) => ({ name: `C${i}`, count })),
});

describe('blank votes of a per-grade position, grade by grade', () => {
  const byCourse = [
    course('6', 'A', 10),
    course('6', 'B', 5),
    course('7', 'A', 8),
    course('8', 'A', 4),
  ];

  it('are each grade’s voters less its candidates’ votes, grades without candidates all blank', () => {
    const position = { groups: [group('6', 9, 3), group('7', 8)], blank: 7 };
    expect(blanksByGrade(position, byCourse)).toEqual([
      { grade: '6', blank: 3 },
      { grade: '7', blank: 0 },
      { grade: '8', blank: 4 },
    ]);
    expect(blanksWithoutCandidates(position, blanksByGrade(position, byCourse))).toEqual([
      { grade: '8', blank: 4 },
    ]);
  });

  it.each([
    ['more votes than voters in a grade', [group('6', 16), group('7', 8)], 4],
    ['a total that the grades do not reach', [group('6', 15), group('7', 8)], 5],
    ['votes in a grade with no voters', [group('6', 15), group('7', 8), group('9', 1)], 4],
  ])('are unknown with %s', (_, groups, blank) => {
    expect(blanksByGrade({ groups, blank }, byCourse)).toBeNull();
  });
});
