import { memo, useCallback, useMemo, useState } from 'react';
import { list } from '../../api';
import type { Candidate, Course, ElectionDraft, Position } from '../../api';
import { useStore } from '../../store';
import { Button, PlusIcon, UsersIcon } from '../../ui';
import { Note, SectionHeader } from '../tabText';
import { answerNotice, errorNotice, noNotice } from '../notice';
import { catalogCourses, catalogGrades } from '../courses';
import { useWorkingCopy } from '../workingCopy';
import { useUnsavedChanges } from '../navigation';
import { candidatesUnsaved } from '../unsaved';
import { newId } from '../ids';
import { CandidateRow, type CandidateDraft } from './CandidateRow';
import { PhotoCropper } from './PhotoCropper';
import { TarjetonLink } from './TarjetonLink';

interface PositionDraft {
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
function positionsToSave(drafts: PositionDraft[], stored: Position[]): Position[] {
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

export function CandidatesTab() {
  const election = useStore((s) => s.election);
  const [drafts, setDrafts] = useWorkingCopy(election, draftsFrom);
  const [note, setNote] = useState(noNotice);
  useUnsavedChanges(
    candidatesUnsaved(positionsToSave(drafts, election.positions), election.positions),
  );
  const [cropping, setCropping] = useState<{ candidateId: string; src: string } | null>(null);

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
  const addCandidate = (positionId: string) =>
    setDrafts((current) =>
      current.map((p) =>
        p.id === positionId ? { ...p, candidates: [...p.candidates, emptyCandidate()] } : p,
      ),
    );

  const pickPhoto = useCallback((candidateId: string, file: File) => {
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === 'string') setCropping({ candidateId, src: reader.result });
      else setNote(errorNotice('No se pudo leer la imagen.'));
    };
    reader.onerror = () => setNote(errorNotice('No se pudo leer la imagen.'));
    reader.readAsDataURL(file);
  }, []);

  async function save() {
    const { election: stored, saveElection } = useStore.getState();
    const result = await saveElection(stored.title, positionsToSave(drafts, stored.positions));
    setNote(answerNotice(result, 'Candidatos guardados.'));
  }

  return (
    <section>
      <SectionHeader icon={UsersIcon} title="Candidatos" />
      <p className="muted">
        Toca el círculo para subir la foto de cada candidato; ajusta el encuadre (arrastrar y zoom)
        y se recorta a un cuadrado estándar.
      </p>
      {drafts.length === 0 ? (
        <p className="muted centered">
          Primero crea los cargos en la sección <b>Cargos</b>.
        </p>
      ) : (
        <>
          {drafts.map((draft) => (
            <PositionBox
              key={draft.id}
              draft={draft}
              courses={election.courses}
              onChange={updateCandidate}
              onRemove={removeCandidate}
              onPickPhoto={pickPhoto}
              onAdd={addCandidate}
            />
          ))}
          <div className="form-end">
            <Button onClick={() => void save()}>Guardar candidatos</Button>
            <Note notice={note} />
          </div>
          <div className="button-row">
            <TarjetonLink />
          </div>
        </>
      )}
      {cropping && (
        <PhotoCropper
          src={cropping.src}
          onCancel={() => setCropping(null)}
          onUse={(photo) => {
            updateCandidate(cropping.candidateId, { photo });
            setCropping(null);
          }}
        />
      )}
    </section>
  );
}

interface PositionBoxProps {
  draft: PositionDraft;
  courses: Course[];
  onChange: (candidateId: string, change: Partial<CandidateDraft>) => void;
  onRemove: (candidateId: string) => void;
  onPickPhoto: (candidateId: string, file: File) => void;
  onAdd: (positionId: string) => void;
}

const PositionBox = memo(function PositionBox({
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
