// Paper votes: students marked at the jury's table as voting on paper, and
// the paper count that the jury types after the close.
import { get, post } from './client';

/** One figure of the paper count: a candidate's ballots ('' for blank) among a grade's paper voters. */
export interface PaperCountRow {
  position: string;
  /** '' for a position of the whole school. */
  grade: string;
  /** '' for "En blanco". */
  candidate: string;
  count: number;
}

/** GET /api/paper/count: the paper voters, in all and per grade, and the count saved. */
export interface PaperState {
  voters: number;
  byGrade: { grade: string; voters: number }[] | null;
  counts: PaperCountRow[] | null;
}

export const fetchPaperVoters = (signal?: AbortSignal) =>
  get<{ students: string[] | null }>('/api/paper/voters', signal);

export const markOnPaper = (studentId: string) => post('/api/paper/voters', { studentId });

export const fetchPaperCount = () => get<PaperState>('/api/paper/count');

export const savePaperCount = (counts: PaperCountRow[]) => post('/api/paper/count', { counts });
