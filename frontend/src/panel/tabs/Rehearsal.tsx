// The rehearsal in «Votación»: offered before the first opening, ended, and
// erased after the app's own confirmation.
import { useCallback, useEffect, useState } from 'react';
import {
  type ApiResult,
  type RehearsalStatus,
  endRehearsal,
  errorText,
  eraseRehearsal,
  fetchRehearsal,
  orUnreachable,
  startRehearsal,
} from '../../api';
import { useStore } from '../../store';
import { Button, counted, useConfirm } from '../../ui';
import { type Notice, errorNotice, noNotice, successNotice } from '../notice';

export const rehearsalOfferText =
  'Ensaya la votación con los puestos y los estudiantes de verdad. Los votos del simulacro no cuentan y se borran al terminarlo.';

/**
 * Whether a rehearsal may start, as the server says; asked again whenever the
 * counts of the panel change (an opening or a rehearsal, from any panel).
 */
export function useRehearsalPossible(): [boolean, () => void] {
  const [possible, setPossible] = useState(false);
  const open = useStore((s) => s.results?.open === true);
  const total = useStore((s) => s.results?.total ?? 0);
  const rehearsal = useStore((s) => s.results?.rehearsal === true);
  const ask = useCallback(() => {
    fetchRehearsal()
      .then((result) => setPossible(result.ok && result.data?.possible === true))
      .catch(() => undefined); // unreachable: the offer stays as it was
  }, []);
  useEffect(ask, [ask, open, total, rehearsal]);
  return [possible, ask];
}

/** Runs one step of the rehearsal and reloads what it changed. */
async function rehearsalStep(
  step: () => Promise<ApiResult<RehearsalStatus>>,
): Promise<ApiResult<RehearsalStatus>> {
  const result = await orUnreachable(step());
  const store = useStore.getState();
  // The roll's marks and whether the set-up may be edited change with it.
  await Promise.all([store.refresh(), store.loadElection()]).catch(() => undefined);
  return result;
}

const failureOf = (result: ApiResult): Notice =>
  result.ok ? noNotice : errorNotice(errorText(result, 'Error.'));

interface StepProps {
  /** After each step, with what to say of it (kept where it outlives this part). */
  onDone: (notice: Notice) => void;
}

/** "Iniciar simulacro", beside "Abrir votación" while the election was never opened. */
export function RehearsalOffer({ onDone }: StepProps) {
  const [dialog, confirm] = useConfirm();
  async function start() {
    const yes = await confirm({
      title: '¿Iniciar el simulacro?',
      body: <p>{rehearsalOfferText}</p>,
      cancel: 'Cancelar',
      confirm: 'Sí, iniciar simulacro',
    });
    if (!yes) return;
    onDone(failureOf(await rehearsalStep(startRehearsal)));
  }
  return (
    <div className="rehearsal-offer">
      <p className="muted">{rehearsalOfferText}</p>
      <Button variant="ghost" onClick={() => void start()}>
        Iniciar simulacro
      </Button>
      {dialog}
    </div>
  );
}

/** In place of opening and closing while a rehearsal runs or is left unerased. */
export function RehearsalControls({ onDone }: StepProps) {
  const open = useStore((s) => s.results?.open === true);
  const ballots = useStore((s) => s.results?.total ?? 0);
  const [dialog, confirm] = useConfirm();

  async function end() {
    const yes = await confirm({
      title: '¿Terminar el simulacro?',
      body: <p>Los puestos dejan de recibir votos y «Resultados» muestra los del simulacro.</p>,
      cancel: 'Cancelar',
      confirm: 'Sí, terminar',
      variant: 'danger',
    });
    if (!yes) return;
    onDone(failureOf(await rehearsalStep(endRehearsal)));
  }

  async function erase() {
    const yes = await confirm({
      title: '¿Borrar el simulacro?',
      body: (
        <p>
          {ballots === 1
            ? 'Se borra su voto de prueba'
            : `Se borran sus ${ballots} votos de prueba`}
          , las marcas de quienes votaron y sus respaldos. Luego podrás corregir la configuración y
          abrir la votación de verdad.
        </p>
      ),
      cancel: 'Cancelar',
      confirm: 'Sí, borrar',
      variant: 'danger',
    });
    if (!yes) return;
    const result = await rehearsalStep(eraseRehearsal);
    onDone(
      result.ok
        ? successNotice(
            `Simulacro borrado: ${counted(result.data?.erased ?? 0, 'voto de prueba', 'votos de prueba')}. La urna está vacía.`,
          )
        : failureOf(result),
    );
  }

  return (
    <div className="rehearsal-controls">
      {/* Once it ended, «Votación» leads with it (VotingClosedNotice). */}
      {open && (
        <p className="semibold rehearsal-running" role="status">
          Simulacro en curso
        </p>
      )}
      {open ? (
        <Button variant="danger" onClick={() => void end()}>
          Terminar simulacro
        </Button>
      ) : (
        <Button variant="danger" onClick={() => void erase()}>
          Borrar simulacro
        </Button>
      )}
      {dialog}
    </div>
  );
}
