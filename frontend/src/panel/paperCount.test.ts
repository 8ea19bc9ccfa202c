import { describe, expect, it } from 'vitest';
import type { PaperState, Position } from '../api';
import { fieldKey, paperCountProblem, paperGroups, paperRows, savedValues } from './paperCount';

const positions: Position[] = [
  {
    id: 'per',
    name: 'Personero',
    scope: 'all',
    candidates: [
      { id: 'a', name: 'Ana' },
      { id: 'b', name: 'Beto' },
    ],
  },
  {
    id: 'rep',
    name: 'Representante',
    scope: 'grade',
    candidates: [
      { id: 'r7', name: 'Tomás', grade: '7' },
      { id: 'r6', name: 'Sara', grade: '6' },
      { id: 'r6b', name: 'Sofía', grade: '6' },
    ],
  },
];
// Two paper voters in grade 6, one in grade 8 (no Representante there).
const state: PaperState = {
  voters: 3,
  byGrade: [
    { grade: '6', voters: 2 },
    { grade: '8', voters: 1 },
  ],
  counts: null,
};

describe('the paper count', () => {
  const groups = paperGroups(positions, state);

  it('asks for one group per position, and per candidate grade of a position by grade', () => {
    expect(groups.map((g) => [g.positionName, g.grade, g.voters])).toEqual([
      ['Personero', '', 3],
      ['Representante', '7', 0],
      ['Representante', '6', 2],
    ]);
    expect(groups[2].choices.map((c) => c.label)).toEqual(['Sara', 'Sofía', 'En blanco']);
  });

  it('takes a count that adds up and words every refusal as the server does', () => {
    const good = {
      [fieldKey(groups[0], 'a')]: '2',
      [fieldKey(groups[0], '')]: '1',
      [fieldKey(groups[2], 'r6b')]: ' 2 ',
    };
    expect(paperCountProblem(groups, good)).toBe('');
    const cases: [Record<string, string>, string][] = [
      [
        { ...good, [fieldKey(groups[0], 'a')]: '1' },
        'el conteo en papel de «Personero» suma 2 votos, pero hay 3 votantes en papel',
      ],
      [
        { ...good, [fieldKey(groups[1], '')]: '1' },
        'el conteo en papel de «Representante», grado 7, suma 1 voto, pero hay 0 votantes en papel de ese grado',
      ],
      [
        { ...good, [fieldKey(groups[0], 'b')]: '-1' },
        'escribe un número entero en «Beto» de «Personero»',
      ],
      [
        { ...good, [fieldKey(groups[2], '')]: '1,5' },
        'escribe un número entero en «En blanco» de «Representante», grado 6',
      ],
    ];
    for (const [values, problem] of cases) expect(paperCountProblem(groups, values)).toBe(problem);
  });

  it('sends every figure, an empty one as 0, and reads a saved count back', () => {
    const values = { [fieldKey(groups[0], 'b')]: '3', [fieldKey(groups[2], 'r6')]: '2' };
    const rows = paperRows(groups, values);
    expect(rows).toHaveLength(8);
    expect(rows).toContainEqual({ position: 'per', grade: '', candidate: 'b', count: 3 });
    expect(rows).toContainEqual({ position: 'rep', grade: '7', candidate: '', count: 0 });

    const saved = savedValues(groups, { ...state, counts: rows.filter((r) => r.count > 0) });
    expect(saved[fieldKey(groups[0], 'b')]).toBe('3');
    expect(saved[fieldKey(groups[0], 'a')]).toBe('0');
    expect(savedValues(groups, state)[fieldKey(groups[0], 'a')]).toBe('');
  });
});
