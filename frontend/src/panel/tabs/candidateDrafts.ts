// The candidates tab's working copy: each position with its candidates as
// edited, how it comes from the stored election and what saving sends.
import { useCallback } from 'react';
import { list } from '../../api';
import type { Candidate, ElectionDraft, Position } from '../../api';
import { newId } from '../ids';
import { useWorkingCopy } from '../workingCopy';

/** A candidate as edited: every text present, the photo empty when there is none. */
export interface CandidateDraft {
  id: string;
  name: string;
  grade: string;
  course: string;
  photo: string;
}

export interface PositionDraft {
  id: string;
  name: string;
  scope: string;
  candidates: CandidateDraft[];
}

const emptyCandidate = (): CandidateDraft => ({
  id: newId(),
  name: '',
  grade: '',
  course: '',
  photo: '',
});

function toDraft(candidate: Candidate): CandidateDraft {
  return {
    id: candidate.id,
    name: candidate.name,
    grade: candidate.grade ?? '',
    course: candidate.course ?? '',
    photo: candidate.photo ?? '',
  };
}

function draftsFrom(election: ElectionDraft): PositionDraft[] {
  return election.positions.map((p) => {
    const candidates = list(p.candidates).map(toDraft);
    return {
      id: p.id,
      name: p.name,
      scope: p.scope,
      candidates: candidates.length ? candidates : [emptyCandidate()],
    };
  });
}

/** Blank names are left out; the scope is the stored one, so by-grade stays. */
export function positionsToSave(drafts: PositionDraft[], stored: Position[]): Position[] {
  return drafts.map((draft) => ({
    id: draft.id,
    name: draft.name,
    scope: stored.find((p) => p.id === draft.id)?.scope ?? draft.scope,
    candidates: draft.candidates
      .filter((c) => c.name.trim() !== '')
      .map((c) => ({
        id: c.id || newId(),
        name: c.name.trim(),
        grade: c.grade.trim(),
        course: c.course.trim(),
        photo: c.photo,
      })),
  }));
}

/** The drafts of `election`, renewed with each newly loaded one, and their edits. */
export function useCandidateDrafts(election: ElectionDraft) {
  const [drafts, setDrafts] = useWorkingCopy(election, draftsFrom);
  const updateCandidate = useCallback(
    (candidateId: string, change: Partial<CandidateDraft>) =>
      setDrafts((current) =>
        current.map((p) => ({
          ...p,
          candidates: p.candidates.map((c) => (c.id === candidateId ? { ...c, ...change } : c)),
        })),
      ),
    [setDrafts],
  );
  const removeCandidate = useCallback(
    (candidateId: string) =>
      setDrafts((current) =>
        current.map((p) => ({
          ...p,
          candidates: p.candidates.filter((c) => c.id !== candidateId),
        })),
      ),
    [setDrafts],
  );
  const addCandidate = useCallback(
    (positionId: string) =>
      setDrafts((current) =>
        current.map((p) =>
          p.id === positionId ? { ...p, candidates: [...p.candidates, emptyCandidate()] } : p,
        ),
      ),
    [setDrafts],
  );
  return { drafts, updateCandidate, removeCandidate, addCandidate };
}
