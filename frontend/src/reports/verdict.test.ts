import { describe, expect, it } from 'vitest';
import { verdictFor } from './verdict';
import { formatDateTime, formatLongDate } from './dates';

const c = (name: string, count: number) => ({ name, count });

describe('verdict of a count table', () => {
  it.each([
    [
      [c('Ana', 10), c('Luis', 10)],
      'Empate en el primer lugar con 10 votos. Se requiere desempate según el reglamento.',
      'danger',
    ],
    [[c('Ana', 10), c('Luis', 9)], 'Se declara electo(a): Ana, con 10 votos.', 'primary'],
    [[c('Ana', 3)], 'Se declara electo(a): Ana, con 3 votos.', 'primary'],
    [[c('Ana', 1)], 'Se declara electo(a): Ana, con 1 voto.', 'primary'],
    [[c('Ana', 0), c('Luis', 0)], 'Sin votos registrados.', 'primary'],
    [[], 'Sin votos registrados.', 'primary'],
  ])('%j gives %j', (candidates, text, tone) => {
    expect(verdictFor(candidates)).toEqual({ text, tone });
  });
});

describe('dates for es-CO', () => {
  it('writes the record date in long form, today when absent', () => {
    expect(formatLongDate('2026-12-14T10:00:00-05:00')).toBe('14 de diciembre de 2026');
    expect(formatLongDate(undefined, new Date(2026, 0, 2))).toBe('2 de enero de 2026');
  });

  it('writes a dash for an absent or unreadable milestone', () => {
    expect(formatDateTime(undefined)).toBe('—');
    expect(formatDateTime('nonsense')).toBe('—');
    expect(formatDateTime('2026-12-14T10:00:00-05:00')).toMatch(/2026/);
  });
});
