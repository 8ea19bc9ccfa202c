import { memo, useId } from 'react';
import { Input } from '../../ui';
import { CandidatePhoto } from './CandidatePhoto';
import type { CandidateDraft } from './candidateDrafts';
import { CandidatePlace, offCatalogue } from './CandidatePlace';

interface Props {
  candidate: CandidateDraft;
  /** The catalogue's grades, or null when there is no catalogue (free text). */
  grades: string[] | null;
  coursesOf: (grade: string) => string[];
  onChange: (candidateId: string, change: Partial<CandidateDraft>) => void;
  onRemove: (candidateId: string) => void;
  onPickPhoto: (candidateId: string, file: File) => void;
}

export const CandidateRow = memo(function CandidateRow({
  candidate,
  grades,
  coursesOf,
  onChange,
  onRemove,
  onPickPhoto,
}: Props) {
  const { id } = candidate;
  const who = candidate.name || 'candidato';
  const noteId = useId();
  const off = offCatalogue(candidate, grades, coursesOf);

  return (
    <div className="candidate-entry">
      <div className="candidate-row">
        <CandidatePhoto
          photo={candidate.photo}
          who={who}
          onPick={(file) => onPickPhoto(id, file)}
          onRemove={() => onChange(id, { photo: '' })}
        />
        <Input
          className="candidate-name"
          aria-label="Nombre del candidato"
          placeholder="Nombre del candidato"
          value={candidate.name}
          onChange={(e) => onChange(id, { name: e.target.value })}
        />
        <CandidatePlace
          candidate={candidate}
          who={who}
          grades={grades}
          coursesOf={coursesOf}
          off={off}
          noteId={noteId}
          onChange={(change) => onChange(id, change)}
        />
        <button
          type="button"
          className="square-btn"
          title="Quitar"
          aria-label={`Quitar a ${who}`}
          onClick={() => onRemove(id)}
        >
          ×
        </button>
      </div>
      {(off.grade || off.course) && (
        <p className="off-catalogue-note" id={noteId}>
          No está en «Grados y cursos»
        </p>
      )}
    </div>
  );
});
