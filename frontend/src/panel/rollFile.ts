// Reading a roll file for the "Votantes" tab: the spreadsheet is parsed in a
// Web Worker, never in the page, and a file that is too large is refused
// before a byte of it is read.

import type { DroppedRow, RollRows } from './roll';

/** The largest roll file read, in bytes. */
export const MAX_ROLL_FILE_BYTES = 10 * 1024 * 1024;
/** How long a file may take to read before the worker is ended. */
export const ROLL_FILE_TIMEOUT_MS = 30_000;

export const TOO_LARGE = 'El archivo pesa más de 10 MB. Usa un archivo más pequeño.';
export const UNREADABLE = 'No se pudo leer el archivo. ¿Es un Excel o CSV válido?';

export interface RollFileRequest {
  bytes: ArrayBuffer;
  name: string;
}

export type RollFileReply = RollRows | { failed: true };

/** The roll lines of a file and the rows it dropped, or the message to show instead. */
export type RollFileResult = RollRows | { message: string };

/** The part of a Worker that reading a file needs; tests give their own. */
export interface RollWorker {
  onmessage: ((event: MessageEvent<RollFileReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  postMessage(message: RollFileRequest, transfer: Transferable[]): void;
  terminate(): void;
}

function startWorker(): RollWorker {
  return new Worker(new URL('./rollFile.worker.ts', import.meta.url), {
    type: 'module',
  }) as RollWorker;
}

function isDroppedRow(row: unknown): row is DroppedRow {
  if (typeof row !== 'object' || row === null) return false;
  const { row: number, reason } = row as { row?: unknown; reason?: unknown };
  return typeof number === 'number' && typeof reason === 'string';
}

function isRollRows(reply: unknown): reply is RollRows {
  if (typeof reply !== 'object' || reply === null) return false;
  const { lines, dropped } = reply as { lines?: unknown; dropped?: unknown };
  return (
    Array.isArray(lines) &&
    lines.every((line) => typeof line === 'string') &&
    Array.isArray(dropped) &&
    dropped.every(isDroppedRow)
  );
}

/**
 * Reads `file` in a fresh worker, ended once it answers, fails or takes
 * longer than ROLL_FILE_TIMEOUT_MS.
 */
export async function readRollFile(
  file: File,
  start: () => RollWorker = startWorker,
): Promise<RollFileResult> {
  if (file.size > MAX_ROLL_FILE_BYTES) return { message: TOO_LARGE };
  const bytes = await file.arrayBuffer();
  return new Promise((resolve) => {
    let worker: RollWorker;
    try {
      worker = start();
    } catch {
      resolve({ message: UNREADABLE });
      return;
    }
    const finish = (result: RollFileResult) => {
      clearTimeout(timer);
      worker.terminate();
      resolve(result);
    };
    const timer = setTimeout(() => finish({ message: UNREADABLE }), ROLL_FILE_TIMEOUT_MS);
    worker.onmessage = (event) =>
      finish(
        isRollRows(event.data)
          ? { lines: event.data.lines, dropped: event.data.dropped }
          : { message: UNREADABLE },
      );
    worker.onerror = () => finish({ message: UNREADABLE });
    worker.postMessage({ bytes, name: file.name }, [bytes]);
  });
}
