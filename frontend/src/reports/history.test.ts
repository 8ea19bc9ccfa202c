import { describe, expect, it } from 'vitest';
import type { VotingEvent } from '../api';
import {
  rehearsalHistoryLine,
  rehearsalsBeforeOpening,
  reopenedAfterBallots,
  reopeningTimes,
} from './history';

const at = '2026-10-20T08:00:00-05:00';
const ev = (kind: string, ballots: number): VotingEvent => ({ at, kind, user: 'profe', ballots });

describe('reopenedAfterBallots', () => {
  it('flags only an opening that follows a closing with ballots', () => {
    const events = [
      ev('apertura', 0),
      ev('cierre', 0),
      ev('apertura', 0),
      ev('cierre', 5),
      ev('apertura', 5),
    ];
    expect(events.map((_, i) => reopenedAfterBallots(events, i))).toEqual([
      false,
      false,
      false,
      false,
      true,
    ]);
  });

  it('looks past a paper count typed between the closing and the opening', () => {
    const events = [ev('cierre', 5), ev('conteo en papel', 2), ev('apertura', 5)];
    expect(reopenedAfterBallots(events, 2)).toBe(true);
    expect(reopenedAfterBallots(events, 1)).toBe(false);
  });
});

describe('reopeningTimes', () => {
  it('leaves out the first opening and every closing', () => {
    const events = [
      { ...ev('apertura', 0), at: 'a1' },
      { ...ev('cierre', 3), at: 'c1' },
      { ...ev('apertura', 3), at: 'a2' },
      { ...ev('cierre', 4), at: 'c2' },
      { ...ev('apertura', 4), at: 'a3' },
    ];
    expect(reopeningTimes(events)).toEqual(['a2', 'a3']);
    expect(reopeningTimes(events.slice(0, 2))).toEqual([]);
  });
});

describe('an erased rehearsal', () => {
  it('is one line of the history and one line of the opening record, at its own clock', () => {
    const events = [
      { ...ev('simulacro', 12), at: '2026-10-19T16:05:09-05:00', user: 'ana' },
      ev('apertura', 0),
    ];
    expect(rehearsalHistoryLine(events[0])).toBe(
      'Simulacro: 12 votos de prueba, borrados a las 16:05 por ana',
    );
    expect(rehearsalsBeforeOpening(events)).toEqual([
      'Antes de la apertura se hizo un simulacro de 12 votos, borrado a las 16:05.',
    ]);
    expect(reopeningTimes(events)).toEqual([]);
    expect(events.map((_, i) => reopenedAfterBallots(events, i))).toEqual([false, false]);
  });

  it('of a single ballot says so in the singular', () => {
    const one = { ...ev('simulacro', 1), at: '2026-10-19T16:05:09-05:00', user: 'ana' };
    expect(rehearsalHistoryLine(one)).toBe(
      'Simulacro: 1 voto de prueba, borrado a las 16:05 por ana',
    );
    expect(rehearsalsBeforeOpening([one])).toEqual([
      'Antes de la apertura se hizo un simulacro de 1 voto, borrado a las 16:05.',
    ]);
  });
});
