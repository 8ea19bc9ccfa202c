// The automatic copies of the database, and the download of a copy.
import { get, getFile } from './client';

/** GET /api/backups: the automatic copies. */
export interface BackupState {
  folder: string;
  last: { name: string; time: string; size: number } | null;
  error: string | null;
  /** Why the last copy due was not made: it would not fit on the disk. */
  skipped: string | null;
  /** What the teacher must do while the disk refuses ballots. */
  writeTrouble: string | null;
}

export const fetchBackups = () => get<BackupState>('/api/backups');

/** The name the copy is saved under. */
export const backupFileName = 'pelmora-backup.db';

/** GET /api/backup: a consistent copy of the database, fetched with the session's channel. */
export const fetchBackup = () => getFile('/api/backup');
