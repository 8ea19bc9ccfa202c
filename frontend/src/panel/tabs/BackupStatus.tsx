// "Último respaldo automático": the automatic copies of the database, for the
// administrator and operators, refreshed with the panel's rhythm.
import { useEffect, useState } from 'react';
import { type BackupState, fetchBackups } from '../../api';
import { wallClock } from '../../reports/dates';
import { useStore } from '../../store';
import { PANEL_CYCLE_MS } from '../usePolling';

export function BackupStatus() {
  const allowed = useStore((s) => s.role === 'admin' || s.role === 'operador');
  const [state, setState] = useState<BackupState | null>(null);
  useEffect(() => {
    if (!allowed) return;
    let live = true;
    const load = () =>
      fetchBackups()
        .then((result) => {
          if (live && result.ok && result.data) setState(result.data);
        })
        .catch(() => undefined); // the next round tries again
    void load();
    const timer = window.setInterval(load, PANEL_CYCLE_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [allowed]);
  if (!allowed || !state) return null;
  return (
    <div className="backup-status small" data-testid="backup-status">
      {state.writeTrouble && (
        <p className="backup-error" role="alert">
          {state.writeTrouble}
        </p>
      )}
      <BackupLine state={state} />
      <p className="muted backup-folder">{state.folder}</p>
    </div>
  );
}

function BackupLine({ state }: { state: BackupState }) {
  if (state.error) {
    return (
      <p className="backup-error" role="alert">
        Falló el respaldo automático: {state.error}
      </p>
    );
  }
  if (state.skipped) {
    return (
      <p className="backup-error" role="alert">
        Se omitió el respaldo automático: {state.skipped}
      </p>
    );
  }
  return (
    <p className="muted">
      Último respaldo automático: {state.last ? wallClock(state.last.time) : 'aún ninguno'}
    </p>
  );
}
