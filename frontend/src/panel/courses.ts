import { courseText } from '../api/types';

/** One course of the catalogue as the panel edits it. */
export interface CourseDraft {
  grade: string;
  name: string;
}

// "6-11", and the way it is said: "6 a 11", "6 al 11".
const RANGE = /^(\d+)\s*(?:-|\s(?:a|al)\s)\s*(\d+)$/i;
const DIGITS = /^\d+$/;

// A typo such as "6-1100" must not freeze the page with a million chips: a
// range or count beyond this gives nothing, so "Generar" does nothing.
export const MAX_GENERATED = 1000;

/** Splits at every run of commas and semicolons, dropping empty pieces. */
export function splitList(text: string): string[] {
  return text
    .split(/[,;]+/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

function numbersFrom(from: number, to: number): string[] {
  if (to - from + 1 > MAX_GENERATED) return [];
  const out: string[] = [];
  for (let n = from; n <= to; n++) out.push(String(n));
  return out;
}

/** "6-11" or "6 a 11" (either order) gives every grade in between; else a list. */
export function parseGrades(text: string): string[] {
  const trimmed = text.trim();
  const range = RANGE.exec(trimmed);
  if (!range) return splitList(trimmed);
  const a = Number(range[1]);
  const b = Number(range[2]);
  return numbersFrom(Math.min(a, b), Math.max(a, b));
}

/** "3" gives sections 1 to 3; anything else is a list. */
export function parseSections(text: string): string[] {
  const trimmed = text.trim();
  if (DIGITS.test(trimmed)) return numbersFrom(1, Number(trimmed));
  return splitList(trimmed);
}

/** Every grade with every section, grade by grade; null when either is empty. */
export function generateCourses(gradesText: string, sectionsText: string): CourseDraft[] | null {
  const grades = parseGrades(gradesText);
  const sections = parseSections(sectionsText);
  if (grades.length === 0 || sections.length === 0) return null;
  return grades.flatMap((grade) => sections.map((name) => ({ grade, name })));
}

export function chipText(course: CourseDraft): string {
  return courseText(course.grade, course.name);
}

/** The grade is what stands before the first "-", the name what follows it. */
export function parseChip(text: string): CourseDraft {
  const dash = text.indexOf('-');
  if (dash < 0) return { grade: text.trim(), name: '' };
  return { grade: text.slice(0, dash).trim(), name: text.slice(dash + 1).trim() };
}

/** Splits a typed line at every run of tabs, commas and semicolons. */
export function splitFields(line: string): string[] {
  return line.split(/[\t,;]+/).map((piece) => piece.trim());
}

export function nonBlankLines(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

/** Hand-written catalogue: "grade, name" per line; incomplete lines drop. */
export function parseCoursesText(text: string): CourseDraft[] {
  return nonBlankLines(text)
    .map(splitFields)
    .map(([grade = '', name = '']) => ({ grade, name }))
    .filter(isComplete);
}

function isComplete(course: CourseDraft): boolean {
  return course.grade !== '' && course.name !== '';
}

/** What "Guardar cursos" sends: the chips, or the text area when no chip exists. */
export function coursesToSave(chips: CourseDraft[], text: string): CourseDraft[] {
  const source = chips.length > 0 ? chips : parseCoursesText(text);
  return source
    .map((course) => ({ grade: course.grade.trim(), name: course.name.trim() }))
    .filter(isComplete);
}

/** Distinct grades in catalogue order. */
export function catalogGrades(courses: readonly CourseDraft[]): string[] {
  return [...new Set(courses.map((course) => course.grade))];
}

/** The course names of one grade, in catalogue order. */
export function catalogCourses(courses: readonly CourseDraft[], grade: string): string[] {
  return courses.filter((course) => course.grade === grade).map((course) => course.name);
}
