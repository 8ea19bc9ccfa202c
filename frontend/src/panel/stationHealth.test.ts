import { describe, expect, it } from 'vitest';
import { livenessOf, livenessText } from './stationHealth';

describe('how a station reads in the panel', () => {
  const now = '2026-10-02T09:41:20-05:00';
  it.each([
    ['2026-10-02T09:41:00-05:00', 'En línea'],
    ['2026-10-02T14:41:05Z', 'En línea'],
    ['2026-10-02T09:40:59-05:00', 'Sin conexión desde 09:40'],
    ['2026-10-01T23:05:00-05:00', 'Sin conexión desde 23:05'],
    [null, 'Nunca conectado'],
    ['', 'Nunca conectado'],
  ])('last seen %s: %s', (lastSeen, text) => {
    expect(livenessText(livenessOf(lastSeen, now))).toBe(text);
  });
});
