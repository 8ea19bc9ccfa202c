import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeServer } from '../test/fakeServer';
import { forgetRoll, isMarked, loadRoll } from './rollKeeper';

const student = (name: string, hasVoted = false) => ({ grade: '6', course: 'A', name, hasVoted });
const tenStudents = Array.from({ length: 10 }, (_, i) => student(`E${i}`));

describe('the roll a booth keeps', () => {
  beforeEach(() => forgetRoll());

  it('reads the bitmap bit by bit, byte by byte', () => {
    // Students 0, 3 and 9: byte 0 is 0b1001, byte 1 is 0b10.
    const marked = Array.from({ length: 12 }, (_, i) => isMarked('0902', i));
    expect(marked.flatMap((m, i) => (m ? [i] : []))).toEqual([0, 3, 9]);
  });

  it('is read whole once, then only its marks, until its tag changes', async () => {
    let marks = { roll: 'aaaa', count: 10, voted: '0000' };
    let roll = tenStudents;
    const server = installFakeServer({
      '/api/roll/marks': () => ({ body: marks }),
      '/api/roll': () => ({ body: { roll } }),
    });
    expect((await loadRoll()).map((s) => s.hasVoted)).toEqual(Array(10).fill(false));

    marks = { ...marks, voted: '0002' };
    const second = await loadRoll();
    expect(second.filter((s) => s.hasVoted).map((s) => s.name)).toEqual(['E9']);
    expect(server.requests()).toEqual([
      'GET /api/roll/marks',
      'GET /api/roll',
      'GET /api/roll/marks',
    ]);

    // A new roll of as many students: read whole again, marks and all.
    roll = tenStudents.map((s, i) => student(`N${i}`, i === 0));
    marks = { roll: 'bbbb', count: 10, voted: '0100' };
    const third = await loadRoll();
    expect(third[0]).toEqual(student('N0', true));
    expect(server.requests().slice(3)).toEqual(['GET /api/roll/marks', 'GET /api/roll']);
  });

  it('falls back to the whole roll when the marks cannot be had', async () => {
    const server = installFakeServer({ '/api/roll': { body: { roll: tenStudents } } });
    expect(await loadRoll()).toHaveLength(10);
    expect(await loadRoll()).toHaveLength(10);
    expect(server.requests().filter((r) => r === 'GET /api/roll')).toHaveLength(2);
  });
});
