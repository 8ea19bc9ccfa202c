import { describe, expect, it } from 'vitest';
import { withCapital } from './notice';

describe('a message with its first letter in capitals', () => {
  it.each([
    ['la configuración está bloqueada', 'La configuración está bloqueada'],
    ['¿abrir? sí', '¿Abrir? sí'],
    ['ñandú', 'Ñandú'],
    ['4 cursos guardados', '4 cursos guardados'],
    ['«x» no existe', '«X» no existe'],
    ['', ''],
  ])('%j reads %j', (text, shown) => {
    expect(withCapital(text)).toBe(shown);
  });
});
