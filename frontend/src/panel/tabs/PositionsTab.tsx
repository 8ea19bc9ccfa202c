import { useState } from 'react';
import { list } from '../../api';
import type { ElectionDraft, Position } from '../../api';
import { useStore } from '../../store';
import { Button, Input, PlusIcon, Select, StarIcon } from '../../ui';
import { Note, SectionHeader } from '../tabText';
import { answerNotice, errorNotice, noNotice } from '../notice';
import { useWorkingCopy } from '../workingCopy';
import { useUnsavedChanges } from '../navigation';
import { positionsUnsaved } from '../unsaved';
import { newId } from '../ids';

interface PositionRow {
  id: string;
  name: string;
  scope: string;
}

const emptyRow = (): PositionRow => ({ id: newId(), name: '', scope: 'all' });

function rowsFrom(election: ElectionDraft): PositionRow[] {
  if (election.positions.length === 0) return [emptyRow()];
  return election.positions.map((p) => ({ id: p.id, name: p.name, scope: p.scope || 'all' }));
}

/** Renaming or re-scoping keeps a position's candidates; new rows start empty. */
function positionsToSave(rows: PositionRow[], stored: Position[]): Position[] {
  return rows
    .filter((row) => row.name.trim() !== '')
    .map((row) => ({
      id: row.id,
      name: row.name.trim(),
      scope: row.scope || 'all',
      candidates: list(stored.find((p) => p.id === row.id)?.candidates),
    }));
}

export function PositionsTab() {
  const election = useStore((s) => s.election);
  const [rows, setRows] = useWorkingCopy(election, rowsFrom);
  const [note, setNote] = useState(noNotice);
  useUnsavedChanges(
    positionsUnsaved(positionsToSave(rows, election.positions), election.positions),
  );

  const update = (id: string, change: Partial<PositionRow>) =>
    setRows((current) => current.map((row) => (row.id === id ? { ...row, ...change } : row)));

  async function save() {
    const { election: stored, saveElection } = useStore.getState();
    if (!stored.title) {
      setNote(errorNotice('Primero ponle nombre a la elección en la sección Elecciones.'));
      return;
    }
    const positions = positionsToSave(rows, stored.positions);
    if (positions.length === 0) {
      setNote(errorNotice('Agrega al menos un cargo.'));
      return;
    }
    const result = await saveElection(stored.title, positions);
    setNote(answerNotice(result, 'Cargos guardados.'));
  }

  return (
    <section>
      <SectionHeader icon={StarIcon} title="Cargos" />
      <p className="muted">
        Elige el alcance de cada cargo: <b>todos los grados</b> (personero, contralor) o{' '}
        <b>solo su grado</b> (representante de grado). En un cargo por grado, cada estudiante solo
        verá a los candidatos de su grado.
      </p>
      {rows.map((row, index) => (
        <div className="position-row" key={row.id}>
          <Input
            className="grow-input"
            aria-label={`Nombre del cargo ${index + 1}`}
            placeholder="Nombre del cargo (Ej: Personero)"
            value={row.name}
            onChange={(e) => update(row.id, { name: e.target.value })}
          />
          <Select
            className="scope-select"
            title="Alcance del cargo"
            aria-label={`Alcance del cargo ${index + 1}`}
            value={row.scope}
            onChange={(e) => update(row.id, { scope: e.target.value })}
          >
            <option value="all">Todos los grados</option>
            <option value="grade">Solo su grado</option>
          </Select>
          <button
            type="button"
            className="square-btn"
            title="Quitar"
            aria-label={`Quitar cargo ${index + 1}`}
            onClick={() => setRows((current) => current.filter((r) => r.id !== row.id))}
          >
            ×
          </button>
        </div>
      ))}
      <Button
        variant="ghost"
        className="spaced"
        onClick={() => setRows((current) => [...current, emptyRow()])}
      >
        <PlusIcon size={18} />
        Agregar cargo
      </Button>
      <div className="form-end">
        <Button onClick={() => void save()}>Guardar cargos</Button>
        <Note notice={note} />
      </div>
    </section>
  );
}
