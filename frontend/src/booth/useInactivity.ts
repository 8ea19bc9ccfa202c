// The clocks of an unattended booth: a wait that every touch, click or key
// starts again, and the countdown of "¿Sigues ahí?" once it runs out.
import { useEffect } from 'react';

/** A screen left this long without a touch, click or key asks "¿Sigues ahí?". */
export const idleAfterMs = 90_000;
export const countdownStepMs = 1000;

const activityEvents = ['pointerdown', 'keydown', 'touchstart', 'wheel'] as const;

/**
 * While `watching`, calls `onIdle` once the page has gone `idleAfterMs`
 * without activity; while `counting`, calls `onTick` every second.
 */
export function useInactivity(
  watching: boolean,
  counting: boolean,
  onIdle: () => void,
  onTick: () => void,
): void {
  useEffect(() => {
    if (!watching) return;
    let timer = setTimeout(onIdle, idleAfterMs);
    const restart = () => {
      clearTimeout(timer);
      timer = setTimeout(onIdle, idleAfterMs);
    };
    for (const name of activityEvents) window.addEventListener(name, restart, true);
    return () => {
      clearTimeout(timer);
      for (const name of activityEvents) window.removeEventListener(name, restart, true);
    };
  }, [watching, onIdle]);

  useEffect(() => {
    if (!counting) return;
    const timer = setInterval(onTick, countdownStepMs);
    return () => clearInterval(timer);
  }, [counting, onTick]);
}
