// A configuration tab while voting is open or ballots exist: a banner says
// why nothing can change, and every input and button of the tab is disabled.
// The server refuses such changes anyway; this only stops the teacher from
// typing work that cannot be saved.
import type { ReactNode } from 'react';
import type { Results } from '../api';
import { useStore } from '../store';
import { LockIcon } from '../ui';

export const lockedText =
  'La configuración está bloqueada: la votación está abierta o ya tiene votos. Para otra configuración, crea una nueva elección en «Elecciones».';
export const lockedByRehearsalText =
  'La configuración está bloqueada por el simulacro: termínalo y bórralo en «Votación» para corregirla.';

/**
 * Open, closed with ballots at the booths or students marked on paper, or in
 * a rehearsal, as the last refresh of the results said.
 */
export const configLocked = (results: Results | null): boolean =>
  results !== null &&
  (results.open || results.total > 0 || (results.paper ?? 0) > 0 || results.rehearsal === true);

export function useConfigLocked(): boolean {
  return useStore((s) => configLocked(s.results));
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
