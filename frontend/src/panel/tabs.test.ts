import { describe, expect, it } from 'vitest';
import { visibleTabs } from './tabs';
import { newId } from './ids';

describe('tabs per role', () => {
  it.each([
    [
      'admin',
      [
        'elecciones',
        'cargos',
        'cursos',
        'candidatos',
        'padron',
        'votacion',
        'participacion',
        'resultados',
        'mesa',
        'usuarios',
      ],
    ],
    ['operador', ['votacion', 'participacion', 'resultados', 'mesa']],
    ['jurado', ['participacion', 'resultados', 'mesa']],
  ])('%s sees %j, the first selected', (role, ids) => {
    expect(visibleTabs(role).map((tab) => tab.id)).toEqual(ids);
  });
});

describe('new identifiers', () => {
  it('takes seven base-36 digits of the fraction, fewer when it has fewer', () => {
    expect(newId(() => 0.123456789)).toBe((0.123456789).toString(36).slice(2, 9));
    expect(newId(() => 0.5)).toBe('i');
    expect(newId()).toMatch(/^[0-9a-z]{1,7}$/);
  });
});
