// The root route: "Cargando…" until boot ends, then sign-in or the panel.
import { lazy, useEffect, useRef, useState } from 'react';
import { unreachableText } from '../api/client';
import { useStore } from '../store';
import { LoadingPage } from '../ui';
import { SignIn } from './SignIn';

// Loaded on demand: a booth or a signed-out browser never needs its code.
const Panel = lazy(() => import('../panel/Panel').then((m) => ({ default: m.Panel })));

export function Root() {
  const booted = useStore((s) => s.booted);
  const role = useStore((s) => s.role);
  const unreachable = useBootOnce();

  if (!booted) return <LoadingPage error={unreachable ? unreachableText : ''} />;
  return role ? <Panel /> : <SignIn />;
}

/** Runs `boot` once per page; true when the server could not be reached. */
function useBootOnce(): boolean {
  const started = useRef(false);
  const [unreachable, setUnreachable] = useState(false);
  useEffect(() => {
    if (started.current || useStore.getState().booted) return;
    started.current = true;
    useStore
      .getState()
      .boot()
      .catch(() => setUnreachable(true));
  }, []);
  return unreachable;
}
