// Reads a roll spreadsheet away from the page: whatever the file makes the
// spreadsheet library do (a tampered prototype, a loop that never ends)
// stays inside this worker, which the page ends after each file.
import * as XLSX from 'xlsx';
import { readRollRows } from './roll';
import { readRows } from './spreadsheet';
import type { RollFileReply, RollFileRequest } from './rollFile';

self.onmessage = (event: MessageEvent<RollFileRequest>) => {
  let reply: RollFileReply;
  try {
    const rows = readRows(XLSX, new Uint8Array(event.data.bytes), event.data.name);
    // Only plain strings cross back to the page.
    const { lines, dropped } = readRollRows(rows);
    reply = {
      lines: lines.map(String),
      dropped: dropped.map(({ row, reason }) => ({ row: Number(row), reason: String(reason) })),
    };
  } catch {
    reply = { failed: true };
  }
  self.postMessage(reply);
};
