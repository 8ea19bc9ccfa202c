// The roll of students: the booth reads it, the panel replaces it.
import { type RequestOptions, get, post } from './client';
import type { Student } from './types';

/** POST /api/roll: how many students it holds, and the courses missing from the catalogue. */
export interface RollSaved {
  total: number;
  warnings: string[] | null;
}

/** A booth reads by its address: it passes `{ channel: null }`. */
export const fetchRoll = (options?: RequestOptions | AbortSignal) =>
  get<{ roll: Student[] | null }>('/api/roll', options);

/**
 * GET /api/roll/marks: the marks alone, for a booth that has the roll. `roll`
 * names the roll by its content; `voted` is hexadecimal text of a bitmap in
 * roll order, student i being bit i % 8 of byte i / 8.
 */
export interface RollMarks {
  roll: string;
  count: number;
  voted: string;
}

export const fetchRollMarks = () => get<RollMarks>('/api/roll/marks', { channel: null });

export const saveRoll = (students: Pick<Student, 'grade' | 'course' | 'name'>[]) =>
  post<RollSaved>('/api/roll', { students });
