// A configuration tab while voting is open or ballots exist: a banner says
// why nothing can change, and every input and button of the tab is disabled.
// The server refuses such changes anyway; this only stops the teacher from
// typing work that cannot be saved.
import type { ReactNode } from 'react';
import { useStore } from '../store';
import { LockIcon } from '../ui';

export const lockedText =
  'La configuración está bloqueada: la votación está abierta o ya tiene votos. Para otra configuración, crea una nueva elección en «Elecciones».';
export const lockedByRehearsalText =
  'La configuración está bloqueada por el simulacro: termínalo y bórralo en «Votación» para corregirla.';

/** Open, closed with ballots, or in a rehearsal, as the last refresh of the results said. */
export function useConfigLocked(): boolean {
  return useStore(
    (s) =>
      s.results !== null && (s.results.open || s.results.total > 0 || s.results.rehearsal === true),
  );
}

export function ConfigLock({ children }: { children: ReactNode }) {
  const locked = useConfigLocked();
  const rehearsal = useStore((s) => s.results?.rehearsal === true);
  return (
    <>
      {locked && (
        <p className="locked-banner" role="status">
          <LockIcon size={20} aria-hidden="true" />
          <span>{rehearsal ? lockedByRehearsalText : lockedText}</span>
        </p>
      )}
      <fieldset className="plain-fieldset" disabled={locked}>
        {children}
      </fieldset>
    </>
  );
}
