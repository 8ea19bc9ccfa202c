// Counts as the printable pages show them: a table of counts with its
// verdict, and the badge of a total that does or does not match.
import type { CandidateResult } from '../api';
import { partsText } from './paperParts';
import { verdictFor } from './verdict';

/**
 * One table of counts in the order received, then its verdict; with paper
 * votes each count says its booth and paper parts (the blanks' when given).
 */
export function CountTable({
  candidates,
  blank,
  paperBlank,
}: {
  candidates: readonly CandidateResult[];
  blank: number;
  paperBlank?: number;
}) {
  const verdict = verdictFor(candidates);
  return (
    <>
      <ul className="count-table">
        {candidates.map((c, i) => (
          <li key={i}>
            <span>{c.name}</span>
            <span>
              <Parts text={partsText(c.count, c.paper)} />
              <b>{c.count}</b>
            </span>
          </li>
        ))}
        {blank > 0 && (
          <li>
            <span>En blanco</span>
            <span>
              <Parts text={partsText(blank, paperBlank)} />
              {blank}
            </span>
          </li>
        )}
      </ul>
      <p className={`verdict verdict-${verdict.tone}`}>{verdict.text}</p>
    </>
  );
}

/** A count's booth and paper parts, before the count itself. */
export function Parts({ text }: { text: string }) {
  return text ? <span className="muted small count-parts">{text}</span> : null;
}

export function MatchBadge({ ok }: { ok: boolean }) {
  return (
    <span className={ok ? 'badge badge-ok' : 'badge badge-bad'}>
      {ok ? '✔ cuadra' : '⚠ descuadre'}
    </span>
  );
}
