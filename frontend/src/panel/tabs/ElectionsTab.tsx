import { useEffect, useState } from 'react';
import {
  type ApiResult,
  type ElectionSummary,
  errorText,
  fetchElectionRolls,
  list,
  orUnreachable,
  saveInstitution,
} from '../../api';
import { useInstitution } from '../../reports/useInstitution';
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

const activateQuestion = (chosen: string, active: string): ConfirmOptions => ({
  title: `¿Activar «${chosen}»?`,
  body: (
    <p>
      Pasará a ser la elección sobre la que configuras y votas.
      {active && <> Los resultados de «{active}» solo se verán al activarla de nuevo.</>}
    </p>
  ),
  cancel: 'Cancelar',
  confirm: 'Sí, activar',
});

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
    const chosen = elections.find((e) => e.id === id)?.title ?? '';
    if (!(await confirm(activateQuestion(chosen, title)))) return;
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
      <InstitutionName />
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

/**
 * The school's name, kept apart from any election: it heads every printed
 * record, the opening record before the first vote included.
 */
function InstitutionName() {
  const [name, setName] = useInstitution();
  const [note, setNote] = useState(noNotice);

  async function save() {
    const result = await orUnreachable(saveInstitution(name));
    setNote(answerNotice(result, 'Institución guardada.'));
  }

  return (
    <div className="institution-option">
      <label className="field-caption" htmlFor="institution-name">
        Nombre de la institución
      </label>
      <div className="inline-row">
        <Input
          id="institution-name"
          value={name}
          maxLength={200}
          placeholder="Ej: Institución Educativa La Esperanza"
          onChange={(e) => {
            setName(e.target.value);
            setNote(noNotice);
          }}
          onKeyDown={(e) => e.key === 'Enter' && void save()}
        />
        <Button variant="ghost" onClick={() => void save()}>
          Guardar institución
        </Button>
      </div>
      <p className="muted small">Sale en el acta de apertura y en el acta de escrutinio.</p>
      <Note notice={note} />
    </div>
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

/** How many students each listed election has, asked again whenever the list changes. */
function useRollSizes(elections: ElectionSummary[]): Map<number, number> {
  const [sizes, setSizes] = useState<Map<number, number>>(new Map());
  useEffect(() => {
    let live = true;
    fetchElectionRolls()
      .then((result) => {
        if (!live || !result.ok) return;
        setSizes(new Map(list(result.data?.rolls).map((r) => [r.id, r.students])));
      })
      .catch(() => undefined); // the rows then say only how many voted
    return () => {
      live = false;
    };
  }, [elections]);
  return sizes;
}

function ElectionList({ elections, onSelect }: ElectionListProps) {
  const sizes = useRollSizes(elections);
  if (elections.length === 0) return <p className="muted">Aún no hay elecciones guardadas.</p>;
  return (
    <ul className="election-list">
      {elections.map((election) => (
        <ElectionRow
          key={election.id}
          election={election}
          students={sizes.get(election.id)}
          onSelect={onSelect}
        />
      ))}
    </ul>
  );
}

/** "5 de 8 votaron": students who voted, of those on the roll when known. */
function votedText(voters: number, students: number | undefined): string {
  return students === undefined ? `${voters} votaron` : `${voters} de ${students} votaron`;
}

function ElectionRow({
  election,
  students,
  onSelect,
}: {
  election: ElectionSummary;
  students: number | undefined;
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
          {votedText(election.voters, students)} · {formatDate(election.createdAt)}
        </div>
      </div>
      {!election.active && (
        <Button
          variant="ghost"
          onClick={() => onSelect(election.id)}
          aria-label={`Activar ${election.title}`}
        >
          Activar
        </Button>
      )}
    </li>
  );
}
