import { describe, expect, it } from 'vitest';
import type { Position, Student } from '../api/types';
import {
  candidateDetail,
  coursesOf,
  findAvailableStudent,
  gradesOf,
  initialOf,
  namesOf,
  studentBallot,
} from './derive';

const student = (
  grade: string,
  course: string,
  name: string,
  hasVoted = false,
  id = `${grade}${course}${name}`,
) => ({
  id,
  grade,
  course,
  name,
  hasVoted,
});

describe('lists derived from the roll', () => {
  const roll: Student[] = [
    student('7', 'B', 'Zoe'),
    student('10', 'A', 'Ana', true),
    student('6', 'b', 'Luis'),
    student('11', 'A', 'Eva'),
    student('6', 'A', 'Álvaro'),
    student('6', 'A', 'maría'),
    student('6', 'A', 'Mario'),
    student('6', 'A', 'Juan', true),
    student('6', 'A', 'Pedro'),
    student('6', 'A', 'Pedro', false, 'second-pedro'),
    student('6', 'Á', 'Sara'),
  ];

  it('lists every grade once, voters included, by character code', () => {
    expect(gradesOf(roll)).toEqual(['10', '11', '6', '7']);
  });

  it('lists the courses of the chosen grade with capitals first and accents last', () => {
    expect(coursesOf(roll, '6')).toEqual(['A', 'b', 'Á']);
    expect(coursesOf(roll, '')).toEqual([]);
  });

  it('lists the names still to vote, keeping namesakes', () => {
    expect(namesOf(roll, '6', 'A')).toEqual(['Mario', 'Pedro', 'Pedro', 'maría', 'Álvaro']);
    expect(namesOf(roll, '10', 'A')).toEqual([]);
  });

  it('finds the first namesake who has not voted', () => {
    const twins = [student('6', 'A', 'Pedro', true, 'p1'), student('6', 'A', 'Pedro', false, 'p2')];
    expect(findAvailableStudent(twins, '6', 'A', 'Pedro')?.id).toBe('p2');
    expect(findAvailableStudent([twins[0]], '6', 'A', 'Pedro')).toBeUndefined();
  });
});

describe("the student's ballot", () => {
  const positions: Position[] = [
    {
      id: 'rep',
      name: 'Representante de grado',
      scope: 'grade',
      candidates: [
        { id: 'r6', name: 'Seis', grade: '6' },
        { id: 'r7', name: 'Siete', grade: '7' },
        { id: 'r7b', name: 'Siete B', grade: '7', course: 'B' },
      ],
    },
    {
      id: 'per',
      name: 'Personero',
      scope: 'all',
      candidates: [{ id: 'c1', name: 'Uno', grade: '11' }],
    },
    { id: 'vacio', name: 'Sin candidatos', scope: 'all', candidates: null },
    {
      id: 'mayus',
      name: 'Contralor',
      scope: 'Grade',
      candidates: [{ id: 'k', name: 'K', grade: '11' }],
    },
  ];

  it("keeps the grade's own candidates in per-grade positions and drops empty positions", () => {
    const ballot = studentBallot(positions, '7');
    expect(ballot.map((p) => [p.id, p.candidates.map((c) => c.id)])).toEqual([
      ['rep', ['r7', 'r7b']],
      ['per', ['c1']],
      ['mayus', ['k']],
    ]);
  });

  it('drops a per-grade position with no candidate of the grade', () => {
    expect(studentBallot(positions, '8').map((p) => p.id)).toEqual(['per', 'mayus']);
  });

  it('compares grades exactly and reads a null ballot as empty', () => {
    expect(studentBallot(positions, ' 7').map((p) => p.id)).toEqual(['per', 'mayus']);
    expect(studentBallot(null, '7')).toEqual([]);
  });
});

describe('candidate labels', () => {
  it.each([
    [{ grade: '11', course: 'A' }, '11-A'],
    [{ grade: '11' }, '11'],
    [{ course: 'A' }, 'A'],
    [{ grade: '', course: '' }, ''],
  ])('details %o as %j', (candidate, detail) => {
    expect(candidateDetail(candidate)).toBe(detail);
  });

  it.each([
    ['  ana maría', 'A'],
    ['éricka', 'É'],
    ['', ''],
  ])('shows %j with the initial %j', (name, initial) => {
    expect(initialOf(name)).toBe(initial);
  });
});
