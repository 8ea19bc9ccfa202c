const LOCALE = 'es-CO';

function parse(time: string | null | undefined): Date | null {
  if (!time) return null;
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? null : date;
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
