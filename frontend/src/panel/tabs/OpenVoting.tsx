// Opening and closing the voting: the look over the set-up while voting is
// closed, and the app's own confirmation before either step.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { type ElectionDraft, errorText, fetchStations, fetchUsers, list } from '../../api';
import { useStore } from '../../store';
import {
  AlertIcon,
  Button,
  CheckCircleIcon,
  type ConfirmOptions,
  counted,
  useConfirm,
} from '../../ui';
import { Note } from '../tabText';
import { PANEL_CYCLE_MS, usePolling } from '../usePolling';
import { usePanelNavigation } from '../navigation';
import { type Notice, errorNotice, noNotice } from '../notice';
import { type CheckLine, type CheckTarget, allClearText, openCheckLines } from '../openCheck';
import { TABS } from '../tabs';
import { RehearsalControls, RehearsalOffer, useRehearsalPossible } from './Rehearsal';

const LOOPBACK = new Set(['127.0.0.1', '::1', 'localhost']);

/** Stations enabled besides this computer, as the last answer said; null before one. */
function useEnabledStations(): number | null {
  const [count, setCount] = useState<number | null>(null);
  const load = useCallback(async () => {
    const result = await fetchStations();
    if (!result.ok || !result.data) return;
    setCount(list(result.data.stations).filter((s) => s.enabled && !LOOPBACK.has(s.ip)).length);
  }, []);
  usePolling(load, PANEL_CYCLE_MS);
  return count;
}

/**
 * Juror and operator accounts, asked only when the jury's check-in needs
 * them; null while unknown (only the administrator may list accounts).
 */
function useHelperAccounts(wanted: boolean): number | null {
  const [count, setCount] = useState<number | null>(null);
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    fetchUsers()
      .then((result) => {
        if (!live || !result.ok) return;
        const helpers = list(result.data?.users).filter(
          (u) => u.role === 'jurado' || u.role === 'operador',
        );
        setCount(helpers.length);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [wanted]);
  return count;
}

/**
 * What «Votación» leads with once voting was closed after votes, or a
 * rehearsal ended: where the count is.
 */
export function VotingClosedNotice() {
  const open = useStore((s) => s.results?.open === true);
  const ballots = useStore((s) => s.results?.total ?? 0);
  const rehearsal = useStore((s) => s.results?.rehearsal === true);
  const { goTo, canSee } = usePanelNavigation();
  if (open || (ballots === 0 && !rehearsal)) return null;
  return (
    <div className="voting-closed" role="status">
      <p className="semibold">
        {rehearsal
          ? `El simulacro terminó con ${counted(ballots, 'voto de prueba', 'votos de prueba')}.`
          : 'La votación está cerrada.'}
      </p>
      {canSee('resultados') && (
        <Button variant="ghost" onClick={() => goTo('resultados')}>
          Ver «Resultados»
        </Button>
      )}
    </div>
  );
}

export function OpenVoting() {
  const open = useStore((s) => s.results?.open === true);
  const hasBallots = useStore((s) => (s.results?.total ?? 0) > 0);
  const rehearsal = useStore((s) => s.results?.rehearsal === true);
  const [rehearsalPossible, askRehearsal] = useRehearsalPossible();
  const election = useStore((s) => s.election);
  const rollImport = useStore((s) => s.rollImport);
  const stations = useEnabledStations();
  const helperAccounts = useHelperAccounts(election.checkIn);
  const [note, setNote] = useState(noNotice);
  const [dialog, confirm] = useConfirm();

  // Another user may have changed the set-up since this panel last loaded it.
  useEffect(() => {
    void useStore
      .getState()
      .loadElection()
      .catch(() => undefined);
  }, []);

  const lines = useMemo(
    () => openCheckLines({ election, enabledStations: stations, rollImport, helperAccounts }),
    [election, stations, rollImport, helperAccounts],
  );

  async function setOpen(next: boolean) {
    const question = next
      ? openQuestion(election, stations, hasBallots)
      : {
          title: '¿Cerrar la votación?',
          body: <p>Los estudiantes ya no podrán votar.</p>,
          cancel: 'Cancelar',
          confirm: 'Sí, cerrar',
          variant: 'danger' as const,
        };
    if (!(await confirm(question))) return;
    const result = await useStore.getState().setOpen(next);
    setNote(result.ok ? noNotice : errorNotice(errorText(result, '')));
  }

  const rehearsalDone = (notice: Notice) => {
    setNote(notice);
    askRehearsal();
  };
  // Neither opening nor closing while a rehearsal runs or is left unerased.
  if (rehearsal) {
    return (
      <>
        <RehearsalControls onDone={rehearsalDone} />
        <div className="open-row">
          <Note notice={note} />
        </div>
      </>
    );
  }

  return (
    <>
      {!open && hasBallots && (
        // After a close the look over the set-up matters only for a reopening.
        <details className="reopen-check">
          <summary>Antes de volver a abrir la votación</summary>
          <OpenCheck lines={lines} />
        </details>
      )}
      {!open && !hasBallots && <OpenCheck lines={lines} />}
      <div className="open-row">
        {open ? (
          <Button variant="danger" onClick={() => void setOpen(false)}>
            Cerrar votación
          </Button>
        ) : (
          <Button variant="accent" onClick={() => void setOpen(true)}>
            Abrir votación
          </Button>
        )}
        <Note notice={note} />
      </div>
      {!open && rehearsalPossible && <RehearsalOffer onDone={rehearsalDone} />}
      {dialog}
    </>
  );
}

function openQuestion(
  election: ElectionDraft,
  stations: number | null,
  hasBallots: boolean,
): ConfirmOptions {
  const candidates = election.positions.reduce((sum, p) => sum + list(p.candidates).length, 0);
  if (election.roll.length === 0) {
    return {
      title: 'Aún no se puede abrir la votación',
      body: <p>{emptyRollText}</p>,
      cancel: 'Entendido',
    };
  }
  return {
    title: '¿Abrir la votación?',
    body: (
      <>
        <ul className="dialog-counts">
          <li>
            Estudiantes en la lista: <b>{election.roll.length}</b>
          </li>
          <li>
            Cargos: <b>{election.positions.length}</b>
          </li>
          <li>
            Candidatos: <b>{candidates}</b>
          </li>
          <li>
            Puestos de votación habilitados: <b>{stations ?? '—'}</b>
          </li>
        </ul>
        {hasBallots && <p>Esta elección ya tiene votos; la reapertura quedará registrada.</p>}
      </>
    ),
    cancel: 'Cancelar',
    confirm: 'Sí, abrir',
    variant: 'accent',
  };
}

const emptyRollText = 'Carga la lista de estudiantes en «Votantes» antes de abrir.';

const targetLabel = (target: CheckTarget) =>
  target === 'puestos'
    ? 'Puestos de votación'
    : (TABS.find((tab) => tab.id === target)?.label ?? target);

/** "Antes de abrir, revisa", or the all-clear line; it never blocks the opening. */
function OpenCheck({ lines }: { lines: CheckLine[] }) {
  const { goTo, canSee } = usePanelNavigation();
  if (lines.length === 0) {
    return (
      <p className="open-check-clear" role="status">
        <CheckCircleIcon size={20} aria-hidden="true" />
        {allClearText}
      </p>
    );
  }
  const follow = (target: CheckTarget) => {
    if (target !== 'puestos') goTo(target);
    else document.querySelector('.stations')?.scrollIntoView({ behavior: 'smooth' });
  };
  return (
    <section className="open-check" aria-labelledby="open-check-title">
      <h2 id="open-check-title" className="open-check-title">
        <AlertIcon size={20} aria-hidden="true" />
        Antes de abrir, revisa
      </h2>
      <ul>
        {lines.map((line, i) => (
          <li key={i}>
            <span>{line.text}</span>
            {(line.target === 'puestos' || canSee(line.target)) && (
              <button type="button" className="btn-link" onClick={() => follow(line.target)}>
                Ir a {targetLabel(line.target)}
              </button>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
