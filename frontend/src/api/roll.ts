// The roll of students: the booth reads it, the panel replaces it.
import { get, post } from './client';
import type { Student } from './types';

/** POST /api/roll: how many students it holds, and the courses missing from the catalogue. */
export interface RollSaved {
  total: number;
  warnings: string[] | null;
}

export const fetchRoll = () => get<{ roll: Student[] | null }>('/api/roll');

export const saveRoll = (students: Pick<Student, 'grade' | 'course' | 'name'>[]) =>
  post<RollSaved>('/api/roll', { students });
