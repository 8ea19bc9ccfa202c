// The active election's set-up, opening and closing its voting, and the
// list of elections kept in the file.
import { get, post } from './client';
import type { Course, Position, Student } from './types';

/** GET /api/election, photos as addresses; a title-less answer is no election. */
export interface ElectionReply {
  title?: string;
  positions?: Position[] | null;
  courses?: Course[] | null;
  roll?: Student[] | null;
  checkIn?: boolean;
}

export interface ElectionSummary {
  id: number;
  title: string;
  open: boolean;
  votes: number;
  voters: number;
  createdAt: string;
  active: boolean;
}

// Photos travel as addresses (/api/fotos/...), fetched once each and kept
// by the browser; the server takes the unchanged ones back in that form.
const electionPath = '/api/election?fotos=enlaces';

export const fetchElection = () => get<ElectionReply>(electionPath);

export const saveElection = (title: string, positions: Position[], checkIn: boolean) =>
  post(electionPath, { title, positions, checkIn });

export const saveCourses = (courses: Course[]) =>
  post<{ total: number }>('/api/courses', { courses });

export const setVotingOpen = (open: boolean) => post<{ open: boolean }>('/api/open', { open });

export const fetchElections = () => get<{ elections: ElectionSummary[] | null }>('/api/elections');

/** GET "/api/elections/rolls": how many students each listed election has on its roll. */
export interface ElectionRoll {
  id: number;
  students: number;
}

export const fetchElectionRolls = () =>
  get<{ rolls: ElectionRoll[] | null }>('/api/elections/rolls');

export const createElection = () => post<{ id: number }>('/api/elections', {});

export const selectElection = (id: number) => post('/api/elections/select', { id });
