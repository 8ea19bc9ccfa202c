import { describe, expect, it } from 'vitest';
import { pickVoice } from './speech';

describe('the reading voice', () => {
  it.each([
    [['en-US', 'es-ES', 'es-CO'], 'es-CO'],
    [['en-US', 'es_CO'], 'es_CO'],
    [['en-US', 'es-MX', 'es-ES'], 'es-MX'],
    [['en-US', 'es'], 'es'],
    [['en-US', 'est-EE'], undefined],
    [[], undefined],
  ])('among %j is %s', (langs, wanted) => {
    expect(pickVoice(langs.map((lang) => ({ lang })))?.lang).toBe(wanted);
  });
});
