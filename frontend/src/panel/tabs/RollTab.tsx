import { useState } from 'react';
import { errorText } from '../../api';
import type { ElectionDraft } from '../../api';
import { useStore } from '../../store';
import { Button, SheetIcon } from '../../ui';
import { Note, SectionHeader } from '../tabText';
import { errorNotice, infoNotice, successNotice } from '../notice';
import { useElectionNote, useWorkingCopy } from '../workingCopy';
import { useUnsavedChanges } from '../navigation';
import { rollUnsaved } from '../unsaved';
import { namelessLines, parseRollText, rollToText, withRollLine } from '../roll';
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
      <RollFileButtons onRead={setText} onNote={setNote} />
      {courses.length > 0 && (
        <QuickAdd
          courses={courses}
          onAdd={addStudent}
          onInvalid={() => setNote(errorNotice('Elige grado, curso y escribe el nombre.'))}
        />
      )}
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
      <div className="form-end">
        <Button onClick={() => void loadRoll()}>Cargar votantes</Button>
        <Note notice={note} />
      </div>
      {warning && <p className="muted small">{warning}</p>}
    </section>
  );
}
