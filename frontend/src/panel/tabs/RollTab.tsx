import { useState } from 'react';
import { errorText } from '../../api';
import type { Course, ElectionDraft } from '../../api';
import { useStore } from '../../store';
import { Button, SheetIcon } from '../../ui';
import { Note, SectionHeader } from '../tabText';
import { errorNotice, infoNotice, successNotice } from '../notice';
import { useElectionNote, useWorkingCopy } from '../workingCopy';
import { useUnsavedChanges } from '../navigation';
import { rollUnsaved } from '../unsaved';
import {
  type DroppedRow,
  courseKey,
  droppedRowText,
  namelessLines,
  outsideCatalogue,
  parseRollText,
  rollLine,
  rollToText,
  withRollLine,
} from '../roll';
import { joinNames } from '../openCheck';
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
  const [warning, setWarning] = useState('');
  const [dropped, setDropped] = useState<DroppedRow[]>([]);
  useUnsavedChanges(rollUnsaved(text, election.roll));

  function addStudent(grade: string, course: string, name: string) {
    setText((current) => withRollLine(current, { grade, course, name }));
    setNote(successNotice('Votante agregado a la lista. Pulsa Cargar votantes al terminar.'));
  }

  async function loadRoll() {
    const students = parseRollText(text);
    if (students.length === 0) {
      setNote(errorNotice('Pega la lista de votantes (grado, curso, nombre).'));
      return;
    }
    const result = await useStore.getState().saveRoll(students, namelessLines(text));
    if (!result.ok) {
      setNote(errorNotice(errorText(result, 'Error.')));
      return;
    }
    setDropped([]);
    const warnings = result.data?.warnings ?? [];
    setNote(successNotice(`${result.data?.total ?? 0} estudiantes`));
    setWarning(
      warnings.length > 0 ? `Aviso: cursos fuera del catálogo: ${warnings.join(', ')}` : '',
    );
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
      <OutsideCatalogue text={text} courses={courses} />
      <div className="form-end">
        <Button onClick={() => void loadRoll()}>Cargar votantes</Button>
        <Note notice={note} />
      </div>
      {warning && <p className="muted small">{warning}</p>}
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

/** The lines of the preview whose grade and course the catalogue lacks; saving stays allowed. */
function OutsideCatalogue({ text, courses }: { text: string; courses: Course[] }) {
  if (courses.length === 0) return null;
  const lines = outsideCatalogue(parseRollText(text), courses);
  if (lines.length === 0) return null;
  const names = [...new Set(lines.map((e) => courseKey(e.grade, e.course)))];
  return (
    <div className="roll-report" role="status">
      <p className="semibold">
        {outsideText(lines.length)}: {joinNames(names, 6)}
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

const outsideText = (students: number) =>
  students === 1
    ? '1 estudiante en un curso que no existe'
    : `${students} estudiantes en cursos que no existen`;
