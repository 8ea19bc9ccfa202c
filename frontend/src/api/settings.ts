// The program's own settings, kept apart from any election.
import { get, post } from './client';

/** GET and POST /api/institution: the school's name on the printed records. */
export interface Institution {
  name: string;
}

export const fetchInstitution = () => get<Institution>('/api/institution');
export const saveInstitution = (name: string) => post<Institution>('/api/institution', { name });
