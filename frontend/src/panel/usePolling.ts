import { useEffect, useRef } from 'react';

/** The panel's rhythm: how often every tab's figures and lists are asked again. */
export const PANEL_CYCLE_MS = 3000;

/**
 * Runs `tick` now and then every `ms` until the component goes away. A poll
 * that cannot reach the server is dropped: the next one tries again, and the
 * screen keeps what it last showed.
 */
export function usePolling(tick: () => Promise<unknown> | void, ms: number): void {
  const latest = useRef(tick);
  latest.current = tick;
  useEffect(() => {
    const run = () => void Promise.resolve(latest.current()).catch(() => undefined);
    run();
    const timer = window.setInterval(run, ms);
    return () => window.clearInterval(timer);
  }, [ms]);
}
