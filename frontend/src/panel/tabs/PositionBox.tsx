// One position of the candidates tab: its name, a row per candidate and
// "Agregar candidato".
import { memo, useCallback, useMemo } from 'react';
import type { Course } from '../../api';
import { Button, PlusIcon } from '../../ui';
import { catalogCourses, catalogGrades } from '../courses';
import type { CandidateDraft, PositionDraft } from './candidateDrafts';
import { CandidateRow } from './CandidateRow';

interface PositionBoxProps {
  draft: PositionDraft;
  courses: Course[];
  onChange: (candidateId: string, change: Partial<CandidateDraft>) => void;
  onRemove: (candidateId: string) => void;
  onPickPhoto: (candidateId: string, file: File) => void;
  onAdd: (positionId: string) => void;
}

export const PositionBox = memo(function PositionBox({
  draft,
  courses,
  onChange,
  onRemove,
  onPickPhoto,
  onAdd,
}: PositionBoxProps) {
  const grades = useMemo(() => catalogGrades(courses), [courses]);
  const coursesOf = useCallback((grade: string) => catalogCourses(courses, grade), [courses]);
  return (
    <div className="position-box">
      <h2 className="semibold">{draft.name}</h2>
      {draft.candidates.map((candidate) => (
        <CandidateRow
          key={candidate.id}
          candidate={candidate}
          grades={courses.length > 0 ? grades : null}
          coursesOf={coursesOf}
          onChange={onChange}
          onRemove={onRemove}
          onPickPhoto={onPickPhoto}
        />
      ))}
      <Button variant="ghost" onClick={() => onAdd(draft.id)}>
        <PlusIcon size={18} />
        Agregar candidato
      </Button>
    </div>
  );
});
