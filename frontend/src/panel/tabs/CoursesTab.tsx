import { memo, useCallback, useState } from 'react';
import type { ElectionDraft } from '../../api';
import { useStore } from '../../store';
import { Button, Field, GridIcon, Input } from '../../ui';
import { Note, SectionHeader } from '../tabText';
import { answerNotice, errorNotice, infoNotice } from '../notice';
import { type CourseDraft, chipText, coursesToSave, generateCourses, parseChip } from '../courses';
import { useElectionNote, useWorkingCopy } from '../workingCopy';
import { useUnsavedChanges } from '../navigation';
import { coursesUnsaved } from '../unsaved';
import { newId } from '../ids';

/** A course with a key that survives edits of its text. */
interface Chip extends CourseDraft {
  key: string;
}

const toChips = (courses: CourseDraft[]): Chip[] => courses.map((c) => ({ ...c, key: newId() }));
const chipsFrom = (election: ElectionDraft) => toChips(election.courses);
const countText = (election: ElectionDraft) =>
  infoNotice(election.courses.length > 0 ? `${election.courses.length} cursos` : '');

export function CoursesTab() {
  const election = useStore((s) => s.election);
  const [chips, setChips] = useWorkingCopy(election, chipsFrom);
  const [note, setNote] = useElectionNote(countText);
  const [grades, setGrades] = useState('');
  const [sections, setSections] = useState('');
  const [text, setText] = useState('');
  useUnsavedChanges(coursesUnsaved(coursesToSave(chips, text), election.courses));

  const editChip = useCallback(
    (key: string, course: CourseDraft) =>
      setChips((current) => current.map((chip) => (chip.key === key ? { ...course, key } : chip))),
    [setChips],
  );
  const removeChip = useCallback(
    (key: string) => setChips((current) => current.filter((chip) => chip.key !== key)),
    [setChips],
  );

  function generate() {
    const courses = generateCourses(grades, sections);
    if (courses) setChips(toChips(courses));
  }

  async function save() {
    const courses = coursesToSave(chips, text);
    if (courses.length === 0) {
      setNote(errorNotice('Genera o escribe los cursos.'));
      return;
    }
    const result = await useStore.getState().saveCourses(courses);
    setNote(answerNotice(result, `${result.data?.total ?? courses.length} cursos guardados`));
  }

  return (
    <section>
      <SectionHeader icon={GridIcon} title="Grados y cursos" />
      <p className="muted">
        Genera los cursos por patrón. Ej: grados <b>6-11</b> y secciones <b>3</b> → 6-1, 6-2, 6-3, …
        11-3.
      </p>
      <div className="two-fields">
        <Field label="Grados (rango o lista)">
          <Input
            value={grades}
            placeholder="6-11  ó  6,7,8"
            onChange={(e) => setGrades(e.target.value)}
          />
        </Field>
        <Field label="Secciones (cantidad o lista)">
          <Input
            value={sections}
            placeholder="3  ó  1,2,3"
            onChange={(e) => setSections(e.target.value)}
          />
        </Field>
      </div>
      <Button variant="ghost" onClick={generate}>
        Generar
      </Button>
      <div className="chips">
        {chips.map((chip) => (
          <CourseChip key={chip.key} chip={chip} onEdit={editChip} onRemove={removeChip} />
        ))}
        {chips.length > 0 && (
          <button
            type="button"
            className="chip-add"
            title="Añadir curso"
            onClick={() =>
              setChips((current) => [...current, { grade: '', name: '', key: newId() }])
            }
          >
            + Añadir
          </button>
        )}
      </div>
      <details className="by-hand">
        <summary>o escribir a mano</summary>
        <textarea
          className="input"
          rows={4}
          aria-label="Cursos escritos a mano"
          placeholder={'6, A\n6, B\n11, A'}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
      </details>
      <div className="form-end">
        <Button onClick={() => void save()}>Guardar cursos</Button>
        <Note notice={note} />
      </div>
    </section>
  );
}

interface ChipProps {
  chip: Chip;
  onEdit: (key: string, course: CourseDraft) => void;
  onRemove: (key: string) => void;
}

/** Keeps the text as typed, so editing is not fought by re-formatting. */
const CourseChip = memo(function CourseChip({ chip, onEdit, onRemove }: ChipProps) {
  const [text, setText] = useState(() => chipText(chip));
  return (
    <span className="chip">
      <input
        className="chip-input"
        aria-label="Curso (grado-curso)"
        value={text}
        size={Math.max(3, text.length)}
        onChange={(e) => {
          setText(e.target.value);
          onEdit(chip.key, parseChip(e.target.value));
        }}
      />
      <button
        type="button"
        className="chip-remove"
        title="Quitar"
        aria-label={`Quitar ${text}`}
        onClick={() => onRemove(chip.key)}
      >
        ×
      </button>
    </span>
  );
});
