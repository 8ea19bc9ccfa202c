// Whether a tab's form holds changes that its save would send: each test
// compares what the save would write with what the store holds, so edits
// that a save would drop (a blank row, spaces at the ends) do not count.
import { type Course, type Position, type Student, list } from '../api';
import { parseRollText } from './roll';

const differ = (a: unknown, b: unknown) => JSON.stringify(a) !== JSON.stringify(b);

const positionShape = (p: Position) => ({ id: p.id, name: p.name, scope: p.scope || 'all' });

const candidateShape = (p: Position) =>
  list(p.candidates).map((c) => ({
    id: c.id,
    name: c.name,
    grade: c.grade ?? '',
    course: c.course ?? '',
    photo: c.photo ?? '',
  }));

export function nameUnsaved(name: string, title: string): boolean {
  return name.trim() !== title;
}

/** `toSave` is what "Guardar cargos" would send. */
export function positionsUnsaved(toSave: Position[], stored: Position[]): boolean {
  return differ(toSave.map(positionShape), stored.map(positionShape));
}

/** `toSave` is what "Guardar candidatos" would send. */
export function candidatesUnsaved(toSave: Position[], stored: Position[]): boolean {
  return differ(toSave.map(candidateShape), stored.map(candidateShape));
}

/** `toSave` is what "Guardar cursos" would send. */
export function coursesUnsaved(toSave: Course[], stored: Course[]): boolean {
  const shape = (c: Course) => ({ grade: c.grade, name: c.name });
  return differ(toSave.map(shape), stored.map(shape));
}

export function rollUnsaved(text: string, roll: Student[]): boolean {
  const shape = (s: { grade: string; course: string; name: string }) => [s.grade, s.course, s.name];
  return differ(parseRollText(text).map(shape), roll.map(shape));
}
