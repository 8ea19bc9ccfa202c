import { describe, expect, it } from 'vitest';
import type { StationCheckIn, Student } from '../api';
import { clockTime, freeStations, searchRoll, searchable, stationName } from './jury';

const student = (name: string, grade = '6', course = 'A'): Student => ({
  id: name,
  name,
  grade,
  course,
  hasVoted: false,
});
const roll = searchable([
  student('Camila Ríos'),
  student('Ángela Muñoz', '7'),
  student('Rocío Pérez', '6', 'B'),
  student('Bruno Díaz', '7', 'B'),
]);
const names = (found: Student[]) => found.map((s) => s.name);

describe('the jury search', () => {
  it.each([
    ['rios', ['Camila Ríos']],
    ['ANGELA', ['Ángela Muñoz']],
    ['muñ', ['Ángela Muñoz']],
    ['  ro ', ['Rocío Pérez']],
    ['ío', ['Camila Ríos', 'Rocío Pérez']],
    ['', ['Camila Ríos', 'Ángela Muñoz', 'Rocío Pérez', 'Bruno Díaz']],
  ])('finds %j anywhere in the name, ignoring case and accents', (text, expected) => {
    expect(names(searchRoll(roll, { text, grade: '', course: '' }))).toEqual(expected);
  });

  it('narrows to the grade and course chosen', () => {
    expect(names(searchRoll(roll, { text: '', grade: '6', course: '' }))).toEqual([
      'Camila Ríos',
      'Rocío Pérez',
    ]);
    expect(names(searchRoll(roll, { text: 'r', grade: '6', course: '6-B' }))).toEqual([
      'Rocío Pérez',
    ]);
    // A course names its grade too, so it narrows without a grade chosen.
    expect(names(searchRoll(roll, { text: '', grade: '', course: '7-B' }))).toEqual(['Bruno Díaz']);
  });
});

describe('stations at the jury table', () => {
  const now = '2026-10-01T09:10:00-05:00';
  const station = (
    ip: string,
    label: string,
    studentId: string | null,
    lastSeen: string | null = '2026-10-01T09:09:55-05:00',
  ): StationCheckIn => ({
    ip,
    label,
    studentId,
    name: studentId,
    grade: null,
    course: null,
    since: studentId ? '2026-10-01T09:05:33-05:00' : null,
    returned: null,
    lastSeen,
  });
  it('offers the free ones connected within the last minute, by label or address', () => {
    const stations = [
      station('10.0.0.2', 'Aula 1', 's1'),
      station('10.0.0.3', '', null),
      station('10.0.0.4', 'Biblioteca', null, '2026-10-01T09:09:00-05:00'),
      station('10.0.0.5', 'Sala 2', null, '2026-10-01T09:08:59-05:00'),
      station('10.0.0.6', 'Nunca', null, null),
    ];
    expect(freeStations(stations, now).map(stationName)).toEqual(['10.0.0.3', 'Biblioteca']);
    expect(stationName(stations[0])).toBe('Aula 1');
    expect(clockTime(stations[0].since)).toBe('09:05');
  });
});
