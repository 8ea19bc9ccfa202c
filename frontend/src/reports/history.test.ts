import { describe, expect, it } from 'vitest';
import type { VotingEvent } from '../api';
import { reopenedAfterBallots } from './history';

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
});
