// How a station's last sign of life reads in the panel. Both times come from
// the server's clock, so the panel's own clock never matters.
import { wallClock } from '../reports/dates';

/** A station seen this recently is online; a booth signals every 10 s. */
export const onlineWithinMs = 20_000;

export type Liveness = { kind: 'online' } | { kind: 'offline'; since: string } | { kind: 'never' };

export function livenessOf(
  lastSeen: string | null | undefined,
  now: string,
  withinMs = onlineWithinMs,
): Liveness {
  if (!lastSeen) return { kind: 'never' };
  const seen = Date.parse(lastSeen);
  const current = Date.parse(now);
  if (Number.isNaN(seen) || Number.isNaN(current)) return { kind: 'never' };
  if (current - seen <= withinMs) return { kind: 'online' };
  return { kind: 'offline', since: wallClock(lastSeen) };
}

export function livenessText(liveness: Liveness): string {
  switch (liveness.kind) {
    case 'online':
      return 'En línea';
    case 'offline':
      return `Sin conexión desde ${liveness.since}`;
    case 'never':
      return 'Nunca conectado';
  }
}
