import { memo, useId, useRef } from 'react';
import { CameraIcon, ChoiceSelect, Input } from '../../ui';

export interface CandidateDraft {
  id: string;
  name: string;
  grade: string;
  course: string;
  photo: string;
}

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
  const fileInput = useRef<HTMLInputElement>(null);
  const { id } = candidate;
  const who = candidate.name || 'candidato';
  const noteId = useId();
  // A stored value the catalogue lacks keeps its place, marked for a look.
  const gradeOff = grades !== null && candidate.grade !== '' && !grades.includes(candidate.grade);
  // Under a grade the catalogue lacks, the course is not marked as well.
  const courseOff =
    grades !== null &&
    !gradeOff &&
    candidate.course !== '' &&
    !coursesOf(candidate.grade).includes(candidate.course);
  const offMark = (off: boolean) =>
    off ? { className: 'short-select off-catalogue', 'aria-describedby': noteId } : {};

  return (
    <div className="candidate-entry">
      <div className="candidate-row">
        <div className="avatar-wrap">
          <button
            type="button"
            className="avatar"
            title="Subir o cambiar foto"
            aria-label={`Subir o cambiar foto de ${who}`}
            onClick={() => fileInput.current?.click()}
          >
            {candidate.photo ? <img src={candidate.photo} alt="" /> : <CameraIcon size={20} />}
          </button>
          {candidate.photo && (
            <button
              type="button"
              className="avatar-remove"
              title="Quitar foto"
              aria-label={`Quitar foto de ${who}`}
              onClick={() => onChange(id, { photo: '' })}
            >
              ×
            </button>
          )}
          <input
            ref={fileInput}
            type="file"
            accept="image/*"
            hidden
            aria-label={`Foto de ${who}`}
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = ''; // the same file can be picked again later
              if (file) onPickPhoto(id, file);
            }}
          />
        </div>
        <Input
          className="candidate-name"
          aria-label="Nombre del candidato"
          placeholder="Nombre del candidato"
          value={candidate.name}
          onChange={(e) => onChange(id, { name: e.target.value })}
        />
        {grades ? (
          <>
            <ChoiceSelect
              className="short-select"
              {...offMark(gradeOff)}
              aria-label={`Grado de ${who}`}
              prompt="Grado"
              choices={withCurrent(grades, candidate.grade)}
              value={candidate.grade}
              onChange={(e) => onChange(id, { grade: e.target.value, course: '' })}
            />
            <ChoiceSelect
              className="short-select"
              {...offMark(courseOff)}
              aria-label={`Curso de ${who}`}
              prompt="Curso"
              choices={withCurrent(coursesOf(candidate.grade), candidate.course)}
              value={candidate.course}
              disabled={!candidate.grade}
              onChange={(e) => onChange(id, { course: e.target.value })}
            />
          </>
        ) : (
          <>
            <Input
              className="short-input"
              aria-label={`Grado de ${who}`}
              placeholder="Grado"
              value={candidate.grade}
              onChange={(e) => onChange(id, { grade: e.target.value })}
            />
            <Input
              className="short-input"
              aria-label={`Curso de ${who}`}
              placeholder="Curso"
              value={candidate.course}
              onChange={(e) => onChange(id, { course: e.target.value })}
            />
          </>
        )}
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
      {(gradeOff || courseOff) && (
        <p className="off-catalogue-note" id={noteId}>
          No está en «Grados y cursos»
        </p>
      )}
    </div>
  );
});

/**
 * A saved grade or course that the catalogue no longer lists stays offered,
 * so the select shows the stored value instead of silently reading "Grado".
 */
function withCurrent(options: string[], current: string): string[] {
  const unique = [...new Set(options)];
  return current && !unique.includes(current) ? [...unique, current] : unique;
}
