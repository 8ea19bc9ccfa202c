// The root route: "Cargando…" until boot ends, then sign-in or the panel.
import { useEffect, useRef, useState } from 'react';
import { unreachableText } from '../api/client';
import { Panel } from '../panel/Panel';
import { useStore } from '../store';
import { SignIn } from './SignIn';

export function Root() {
  const booted = useStore((s) => s.booted);
  const role = useStore((s) => s.role);
  const unreachable = useBootOnce();

  if (!booted) {
    return (
      <main className="center-page">
        <p className="muted">Cargando…</p>
        {unreachable && (
          <p className="msg-line" role="alert">
            {unreachableText}
          </p>
        )}
      </main>
    );
  }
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
