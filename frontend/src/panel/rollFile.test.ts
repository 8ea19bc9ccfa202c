import { describe, expect, it, vi } from 'vitest';
import * as XLSX from 'xlsx';
import {
  MAX_ROLL_FILE_BYTES,
  ROLL_FILE_TIMEOUT_MS,
  TOO_LARGE,
  UNREADABLE,
  readRollFile,
  type RollFileReply,
  type RollFileRequest,
  type RollWorker,
} from './rollFile';
import { readRollRows } from './roll';
import { readRows } from './spreadsheet';

// A worker that runs the same reading in the test's own thread, or answers
// as it is told.
class FakeWorker implements RollWorker {
  onmessage: ((event: MessageEvent<RollFileReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  terminated = false;
  received: RollFileRequest | null = null;
  constructor(private readonly answer: (request: RollFileRequest) => unknown) {}
  postMessage(message: RollFileRequest): void {
    this.received = message;
    const data = this.answer(message);
    if (data !== undefined) queueMicrotask(() => this.onmessage?.({ data } as MessageEvent));
  }
  terminate(): void {
    this.terminated = true;
  }
}

const csv = (text: string, name = 'lista.csv') => new File([text], name, { type: 'text/csv' });

describe('reading a roll file', () => {
  it('hands the bytes to a worker, takes back its lines and ends it', async () => {
    let worker: FakeWorker | null = null;
    const result = await readRollFile(csv('Grado,Curso,Nombre\n11,A,Ana Pérez\n'), () => {
      worker = new FakeWorker(({ bytes, name }) =>
        readRollRows(readRows(XLSX, new Uint8Array(bytes), name)),
      );
      return worker;
    });
    expect(result).toEqual({ lines: ['11, A, Ana Pérez'], dropped: [] });
    expect(worker!.received?.name).toBe('lista.csv');
    expect(worker!.terminated).toBe(true);
  });

  it('refuses a file over 10 MB before reading it or starting a worker', async () => {
    const start = vi.fn();
    const big = csv('x');
    Object.defineProperty(big, 'size', { value: MAX_ROLL_FILE_BYTES + 1 });
    const arrayBuffer = vi.spyOn(big, 'arrayBuffer');
    expect(await readRollFile(big, start)).toEqual({ message: TOO_LARGE });
    expect(start).not.toHaveBeenCalled();
    expect(arrayBuffer).not.toHaveBeenCalled();
  });

  it('shows the unreadable message for a failure, a strange answer or a worker that hangs', async () => {
    for (const answer of [{ failed: true }, { lines: [{ toString: 1 }] }, { lines: 'x' }, null]) {
      const worker = new FakeWorker(() => answer);
      expect(await readRollFile(csv('a'), () => worker)).toEqual({ message: UNREADABLE });
      expect(worker.terminated).toBe(true);
    }
    vi.useFakeTimers();
    try {
      const hanging = new FakeWorker(() => undefined);
      const pending = readRollFile(csv('a'), () => hanging);
      await vi.advanceTimersByTimeAsync(ROLL_FILE_TIMEOUT_MS + 1);
      expect(await pending).toEqual({ message: UNREADABLE });
      expect(hanging.terminated).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
