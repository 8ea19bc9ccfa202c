import { describe, expect, it } from 'vitest';
import type { Results } from '../api';
import { configLocked } from './ConfigLock';

const results = (fields: Partial<Results>): Results => ({
  open: false,
  results: [],
  title: 'Personero',
  total: 0,
  ...fields,
});

describe('configLocked', () => {
  it.each<[string, Results | null, boolean]>([
    ['before any refresh', null, false],
    ['closed and empty', results({}), false],
    ['open', results({ open: true, results: null }), true],
    ['closed with ballots at the booths', results({ total: 3 }), true],
    ['closed with only paper votes', results({ paper: 2 }), true],
    ['in a rehearsal', results({ rehearsal: true }), true],
  ])('%s', (_, given, locked) => {
    expect(configLocked(given)).toBe(locked);
  });
});
