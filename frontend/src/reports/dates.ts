const LOCALE = 'es-CO';

function parse(time: string | null | undefined): Date | null {
  if (!time) return null;
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? null : date;
}

/**
 * "HH:MM" as the server wrote it: stored times carry the school's local time
 * and its offset ("2026-10-02T09:41:07-05:00"), so the browser's clock never
 * matters.
 */
export function wallClock(time: string): string {
  return time.slice(11, 16);
}

/** A milestone as local date and time, or "—" when absent. */
export function formatDateTime(time: string | null | undefined): string {
  const date = parse(time);
  return date ? date.toLocaleString(LOCALE) : '—';
}

/** A local date, or nothing when the time is missing. */
export function formatDate(time: string | null | undefined): string {
  const date = parse(time);
  return date ? date.toLocaleDateString(LOCALE) : '';
}

/** "14 de diciembre de 2026"; today when the time is absent. */
export function formatLongDate(time: string | null | undefined, today: Date = new Date()): string {
  const date = parse(time) ?? today;
  return date.toLocaleDateString(LOCALE, { day: 'numeric', month: 'long', year: 'numeric' });
}
