import { useState } from 'react';
import { errorText } from '../../api';
import type { Course, ElectionDraft } from '../../api';
import { useStore } from '../../store';
import { Button, type ConfirmOptions, SheetIcon, useConfirm } from '../../ui';
import { Note, SectionHeader } from '../tabText';
import { errorNotice, infoNotice, successNotice } from '../notice';
import { useElectionNote, useWorkingCopy } from '../workingCopy';
import { useUnsavedChanges } from '../navigation';
import { rollUnsaved } from '../unsaved';
import {
  type DroppedRow,
  type MissingCourses,
  type RollEntry,
  droppedRowText,
  missingCourses,
  namelessLines,
  outsideCatalogue,
  parseRollText,
  rollEntry,
  rollLine,
  rollToText,
  withRollLine,
} from '../roll';
import { joinNames } from '../../ui/joinNames';
import { QuickAdd } from './QuickAdd';
import { RollFileButtons } from './RollFileButtons';

const textFrom = (election: ElectionDraft) => rollToText(election.roll);
const countText = (election: ElectionDraft) =>
  infoNotice(election.roll.length > 0 ? `${election.roll.length} estudiantes` : '');

export function RollTab() {
  const courses = useStore((s) => s.election.courses);
  const election = useStore((s) => s.election);
  const [text, setText] = useWorkingCopy(election, textFrom);
  const [note, setNote] = useElectionNote(countText);
  // Set by a load that the server warned about; the line itself is read
  // from the text as it stands, so that it follows each edit.
  const [warned, setWarned] = useState(false);
  const [dropped, setDropped] = useState<DroppedRow[]>([]);
  const [dialog, confirm] = useConfirm();
  const students = parseRollText(text);
  const missing = missingCourses(students, courses);
  useUnsavedChanges(rollUnsaved(text, election.roll));

  function addStudent(grade: string, course: string, name: string) {
    setText((current) => withRollLine(current, rollEntry(grade, course, name)));
    setNote(successNotice('Votante agregado a la lista. Pulsa Cargar votantes al terminar.'));
  }

  async function loadRoll() {
    if (students.length === 0) {
      setNote(errorNotice('Pega la lista de votantes (grado, curso, nombre).'));
      return;
    }
    if (missing.courses.length > 0 && !(await confirm(outsideQuestion(missing)))) return;
    const result = await useStore.getState().saveRoll(students, namelessLines(text));
    if (!result.ok) {
      setNote(errorNotice(errorText(result, 'Error.')));
      return;
    }
    setDropped([]);
    setNote(successNotice(`${result.data?.total ?? 0} estudiantes`));
    setWarned((result.data?.warnings ?? []).length > 0);
  }

  return (
    <section>
      <SectionHeader icon={SheetIcon} title="Votantes" />
      <p className="muted">
        Importa un Excel con columnas <b>Grado, Curso, Nombre</b>, o escribe una línea por
        estudiante abajo.
      </p>
      <RollFileButtons
        onRead={(read, rows) => {
          setText(read);
          setDropped(rows);
        }}
        onNote={setNote}
      />
      {courses.length > 0 && (
        <QuickAdd
          courses={courses}
          onAdd={addStudent}
          onInvalid={() => setNote(errorNotice('Elige grado, curso y escribe el nombre.'))}
        />
      )}
      <DroppedRows rows={dropped} />
      <label className="field-caption" htmlFor="roll-text">
        Vista previa / edición manual (grado, curso, nombre)
      </label>
      <textarea
        id="roll-text"
        className="input roll-text"
        rows={8}
        spellCheck={false}
        placeholder={'11, A, Valentina Gómez\n10, B, Mariana López'}
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <OutsideCatalogue students={students} courses={courses} missing={missing.courses} />
      <div className="form-end">
        <Button onClick={() => void loadRoll()}>Cargar votantes</Button>
        <Note notice={note} />
      </div>
      {warned && missing.courses.length > 0 && (
        <p className="muted small">
          Aviso: cursos fuera del catálogo: {missing.courses.join(', ')}
        </p>
      )}
      {dialog}
    </section>
  );
}

/** The file's rows that gave no student, until the next read or save. */
function DroppedRows({ rows }: { rows: DroppedRow[] }) {
  if (rows.length === 0) return null;
  return (
    <div className="roll-report" role="status">
      <p className="semibold">
        {rows.length === 1
          ? '1 fila del archivo no se tomó:'
          : `${rows.length} filas del archivo no se tomaron:`}
      </p>
      <ul>
        {rows.map((row) => (
          <li key={row.row}>{droppedRowText(row)}</li>
        ))}
      </ul>
    </div>
  );
}

interface OutsideCatalogueProps {
  students: RollEntry[];
  courses: Course[];
  /** The courses of those students, each once. */
  missing: string[];
}

/** The lines of the preview whose grade and course the catalogue lacks; saving stays allowed. */
function OutsideCatalogue({ students, courses, missing }: OutsideCatalogueProps) {
  if (missing.length === 0) return null;
  const lines = outsideCatalogue(students, courses);
  return (
    <div className="roll-report" role="status">
      <p className="semibold">
        {outsideText(lines.length)}: {joinNames(missing, 6)}
      </p>
      <ul>
        {lines.slice(0, SHOWN_LINES).map((entry, i) => (
          <li key={i}>{rollLine(entry)}</li>
        ))}
        {lines.length > SHOWN_LINES && <li>y {lines.length - SHOWN_LINES} más</li>}
      </ul>
    </div>
  );
}

const SHOWN_LINES = 10;

/** Asked before a load that puts students in courses the catalogue lacks. */
function outsideQuestion({ grades, courses }: MissingCourses): ConfirmOptions {
  return {
    title: '¿Cargar votantes en cursos que no existen?',
    body: (
      <>
        <p>
          «Grados y cursos» no tiene {courses.length === 1 ? 'el curso' : 'los cursos'}{' '}
          <b>{joinNames(courses, 6)}</b>.
          {grades.length > 0 && (
            <>
              {' '}
              {grades.length === 1 ? 'Tampoco tiene el grado' : 'Tampoco tiene los grados'}{' '}
              <b>{joinNames(grades, 6)}</b>.
            </>
          )}
        </p>
        <p>Revisa si están bien escritos. Si lo están, agrégalos primero en «Grados y cursos».</p>
      </>
    ),
    cancel: 'Cancelar',
    confirm: 'Cargar de todos modos',
  };
}

const outsideText = (students: number) =>
  students === 1
    ? '1 estudiante en un curso que no existe'
    : `${students} estudiantes en cursos que no existen`;
