import { describe, expect, it } from 'vitest';
import {
  catalogCourses,
  catalogGrades,
  coursesToSave,
  generateCourses,
  parseChip,
  parseCoursesText,
  parseGrades,
  parseSections,
} from './courses';

describe('grades and sections', () => {
  it.each([
    ['6-11', ['6', '7', '8', '9', '10', '11']],
    ['11 - 6', ['6', '7', '8', '9', '10', '11']],
    ['  06-08 ', ['6', '7', '8']],
    ['6 a 11', ['6', '7', '8', '9', '10', '11']],
    ['6  al  8', ['6', '7', '8']],
    ['9 AL 7', ['7', '8', '9']],
    ['6 y 11', ['6 y 11']],
    ['Transición a 5', ['Transición a 5']],
    ['6,7; 8', ['6', '7', '8']],
    ['6,,;7', ['6', '7']],
    ['Transición, 1', ['Transición', '1']],
    ['', []],
  ])('grades %j give %j', (text, expected) => {
    expect(parseGrades(text)).toEqual(expected);
  });

  it.each([
    ['3', ['1', '2', '3']],
    ['0', []],
    ['A, B', ['A', 'B']],
    ['1,2,3', ['1', '2', '3']],
    [' ', []],
  ])('sections %j give %j', (text, expected) => {
    expect(parseSections(text)).toEqual(expected);
  });

  it('generates every course grade by grade', () => {
    const courses = generateCourses('6-11', '3')!;
    expect(courses).toHaveLength(18);
    expect(courses[0]).toEqual({ grade: '6', name: '1' });
    expect(courses[2]).toEqual({ grade: '6', name: '3' });
    expect(courses[3]).toEqual({ grade: '7', name: '1' });
    expect(courses[17]).toEqual({ grade: '11', name: '3' });
  });

  it('generates nothing when either list is empty', () => {
    expect(generateCourses('6-11', '0')).toBeNull();
    expect(generateCourses('', '3')).toBeNull();
  });

  it('refuses ranges and counts too large to be a school', () => {
    expect(parseGrades('1-1000')).toHaveLength(1000);
    expect(parseGrades('6-999999999')).toEqual([]);
    expect(parseSections('99999999999')).toEqual([]);
    expect(generateCourses('6-11', '100000')).toBeNull();
  });
});

describe('chips', () => {
  it.each([
    ['10-B-2', { grade: '10', name: 'B-2' }],
    [' 6 - 1 ', { grade: '6', name: '1' }],
    ['7', { grade: '7', name: '' }],
    ['-A', { grade: '', name: 'A' }],
  ])('%j reads as %j', (text, expected) => {
    expect(parseChip(text)).toEqual(expected);
  });
});

describe('saving the catalogue', () => {
  it('reads the hand-written lines when there are no chips', () => {
    const text = '6, A\n\n 6;B \r\n11\tC\n12,\n, D\n';
    expect(parseCoursesText(text)).toEqual([
      { grade: '6', name: 'A' },
      { grade: '6', name: 'B' },
      { grade: '11', name: 'C' },
    ]);
    expect(coursesToSave([], text)).toHaveLength(3);
  });

  it('ignores the text area when chips exist and drops incomplete chips', () => {
    const chips = [
      { grade: '6', name: '1' },
      { grade: '', name: '2' },
      { grade: '7', name: ' ' },
    ];
    expect(coursesToSave(chips, '9, A')).toEqual([{ grade: '6', name: '1' }]);
  });

  it('lists grades and their courses in catalogue order', () => {
    const catalogue = [
      { grade: '7', name: 'B' },
      { grade: '6', name: 'A' },
      { grade: '7', name: 'A' },
    ];
    expect(catalogGrades(catalogue)).toEqual(['7', '6']);
    expect(catalogCourses(catalogue, '7')).toEqual(['B', 'A']);
  });
});
