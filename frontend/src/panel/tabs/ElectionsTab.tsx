import { useEffect, useState } from 'react';
import { type ApiResult, type ElectionSummary, errorText, orUnreachable } from '../../api';
import { formatDate } from '../../reports/dates';
import { useStore } from '../../store';
import { Button, type ConfirmOptions, FileIcon, Input, PlusIcon, useConfirm } from '../../ui';
import { Note, SectionHeader } from '../tabText';
import { useUnsavedChanges } from '../navigation';
import { nameUnsaved } from '../unsaved';
import { answerNotice, errorNotice, infoNotice, noNotice } from '../notice';

const closeFirst: ConfirmOptions = {
  title: 'Cierra la votación antes de cambiar de elección.',
  cancel: 'Entendido',
};

const newElectionQuestion: ConfirmOptions = {
  title: '¿Crear una elección nueva? La actual queda en el historial.',
  cancel: 'Cancelar',
  confirm: 'Sí, crear',
};

export function ElectionsTab() {
  const title = useStore((s) => s.election.title);
  const elections = useStore((s) => s.elections);
  const [name, setName] = useState(title);
  const [note, setNote] = useState(noNotice);
  const [dialog, confirm] = useConfirm();
  const votingOpen = useStore((s) => s.results?.open === true);
  useUnsavedChanges(nameUnsaved(name, title));

  useEffect(() => {
    void useStore
      .getState()
      .loadElections()
      .catch(() => undefined);
  }, []);
  useEffect(() => setName(title), [title]);

  async function save() {
    const trimmed = name.trim();
    if (!trimmed) {
      setNote(errorNotice('Escribe el nombre de la elección.'));
      return;
    }
    const store = useStore.getState();
    const result = await store.saveElection(trimmed, store.election.positions);
    setNote(answerNotice(result, 'Nombre guardado.'));
    await useStore.getState().loadElections();
  }

  /** Another election may be made active only while voting is closed; else the dialog says so. */
  async function mayLeaveElection(): Promise<boolean> {
    if (!votingOpen) return true;
    await confirm(closeFirst);
    return false;
  }

  /**
   * What the panel last heard may be a few seconds old: voting opened since
   * (from a tablet, say) is known from the server's refusal, said as the
   * dialog says it.
   */
  async function refused(result: ApiResult<unknown>) {
    if (result.status === 409) {
      await confirm({ ...closeFirst, title: errorText(result, closeFirst.title) });
      return;
    }
    setNote(errorNotice(errorText(result, 'Error.')));
  }

  async function createNew() {
    if (!(await mayLeaveElection())) return;
    if (!(await confirm(newElectionQuestion))) return;
    const result = await orUnreachable(useStore.getState().createElection());
    if (!result.ok) return refused(result);
    setName('');
    setNote(infoNotice('Elección nueva. Ponle nombre y guarda.'));
  }

  async function select(id: number) {
    if (!(await mayLeaveElection())) return;
    const result = await orUnreachable(useStore.getState().selectElection(id));
    if (!result.ok) return refused(result);
    setNote(noNotice);
  }

  return (
    <section>
      <SectionHeader icon={FileIcon} title="Elecciones" />
      <p className="muted">
        Crea o revisa elecciones. La <b>activa</b> es sobre la que configuras y votas.
      </p>
      <label className="field-caption" htmlFor="election-name">
        Nombre de la elección activa
      </label>
      <div className="inline-row">
        <Input
          id="election-name"
          value={name}
          placeholder="Ej: Personero y Contralor 2026"
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && void save()}
        />
        <Button onClick={() => void save()}>Guardar</Button>
      </div>
      <Note notice={note} />
      <CheckInSwitch />
      <Button variant="ghost" className="spaced" onClick={() => void createNew()}>
        <PlusIcon size={18} />
        Nueva elección
      </Button>
      <ElectionList elections={elections} onSelect={(id) => void select(id)} />
      {dialog}
    </section>
  );
}

/** The jury's check-in, saved with the election as soon as it is switched. */
function CheckInSwitch() {
  const checkIn = useStore((s) => s.election.checkIn);
  const titled = useStore((s) => s.election.title !== '');
  const [note, setNote] = useState(noNotice);

  async function toggle(on: boolean) {
    const { election, saveElection } = useStore.getState();
    const result = await orUnreachable(saveElection(election.title, election.positions, on));
    setNote(result.ok ? noNotice : answerNotice(result, ''));
  }

  return (
    <div className="check-in-option">
      <label className="switch-row">
        <input
          type="checkbox"
          role="switch"
          checked={checkIn}
          disabled={!titled}
          onChange={(e) => void toggle(e.target.checked)}
        />
        <span className="semibold">Identificación por el jurado</span>
      </label>
      <p className="muted small">
        Cada estudiante pasa primero por la mesa del jurado, que lo habilita en un puesto. Así nadie
        vota por otro.
      </p>
      <Note notice={note} />
    </div>
  );
}

interface ElectionListProps {
  elections: ElectionSummary[];
  onSelect: (id: number) => void;
}

function ElectionList({ elections, onSelect }: ElectionListProps) {
  if (elections.length === 0) return <p className="muted">Aún no hay elecciones guardadas.</p>;
  return (
    <ul className="election-list">
      {elections.map((election) => (
        <ElectionRow key={election.id} election={election} onSelect={onSelect} />
      ))}
    </ul>
  );
}

function ElectionRow({
  election,
  onSelect,
}: {
  election: ElectionSummary;
  onSelect: (id: number) => void;
}) {
  return (
    <li className={election.active ? 'election-row active' : 'election-row'}>
      <div className="election-info">
        <div>
          <span className="semibold">{election.title}</span>
          {election.active && <span className="pill pill-primary">activa</span>}
          {election.open && <span className="accent-text"> · abierta</span>}
        </div>
        <div className="muted small">
          {election.voters} votantes · {formatDate(election.createdAt)}
        </div>
      </div>
      {!election.active && (
        <Button
          variant="ghost"
          onClick={() => onSelect(election.id)}
          aria-label={`Ver ${election.title}`}
        >
          Ver
        </Button>
      )}
    </li>
  );
}
