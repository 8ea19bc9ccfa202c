// A candidate's grade and course: chosen from the catalogue when there is one,
// typed as free text when there is none.
import { ChoiceSelect, type ChoiceSelectProps, Input } from '../../ui';
import type { CandidateDraft } from './candidateDrafts';

/** Which of the stored grade and course the catalogue lacks. */
export interface OffCatalogue {
  grade: boolean;
  course: boolean;
}

/**
 * A stored value the catalogue lacks keeps its place, marked for a look; under
 * a grade the catalogue lacks, the course is not marked as well.
 */
export function offCatalogue(
  candidate: CandidateDraft,
  grades: string[] | null,
  coursesOf: (grade: string) => string[],
): OffCatalogue {
  if (grades === null) return { grade: false, course: false };
  const grade = candidate.grade !== '' && !grades.includes(candidate.grade);
  const course =
    !grade && candidate.course !== '' && !coursesOf(candidate.grade).includes(candidate.course);
  return { grade, course };
}

interface Props {
  candidate: CandidateDraft;
  who: string;
  grades: string[] | null;
  coursesOf: (grade: string) => string[];
  off: OffCatalogue;
  /** The note that a marked select points to. */
  noteId: string;
  onChange: (change: Partial<CandidateDraft>) => void;
}

export function CandidatePlace({
  candidate,
  who,
  grades,
  coursesOf,
  off,
  noteId,
  onChange,
}: Props) {
  if (!grades) {
    return (
      <>
        <Input
          className="short-input"
          aria-label={`Grado de ${who}`}
          placeholder="Grado"
          value={candidate.grade}
          onChange={(e) => onChange({ grade: e.target.value })}
        />
        <Input
          className="short-input"
          aria-label={`Curso de ${who}`}
          placeholder="Curso"
          value={candidate.course}
          onChange={(e) => onChange({ course: e.target.value })}
        />
      </>
    );
  }
  return (
    <>
      <CatalogueSelect
        aria-label={`Grado de ${who}`}
        prompt="Grado"
        choices={grades}
        value={candidate.grade}
        off={off.grade}
        noteId={noteId}
        onChange={(e) => onChange({ grade: e.target.value, course: '' })}
      />
      <CatalogueSelect
        aria-label={`Curso de ${who}`}
        prompt="Curso"
        choices={coursesOf(candidate.grade)}
        value={candidate.course}
        off={off.course}
        noteId={noteId}
        disabled={!candidate.grade}
        onChange={(e) => onChange({ course: e.target.value })}
      />
    </>
  );
}

interface CatalogueSelectProps extends ChoiceSelectProps {
  value: string;
  off: boolean;
  noteId: string;
}

/** A select of the catalogue's choices that marks a stored value the catalogue lacks. */
function CatalogueSelect({ off, noteId, choices, value, ...rest }: CatalogueSelectProps) {
  return (
    <ChoiceSelect
      className={off ? 'short-select off-catalogue' : 'short-select'}
      aria-describedby={off ? noteId : undefined}
      choices={withCurrent(choices, value)}
      value={value}
      {...rest}
    />
  );
}

/**
 * A saved grade or course that the catalogue no longer lists stays offered,
 * so the select shows the stored value instead of silently reading "Grado".
 */
function withCurrent(options: readonly string[], current: string): string[] {
  const unique = [...new Set(options)];
  return current && !unique.includes(current) ? [...unique, current] : unique;
}
