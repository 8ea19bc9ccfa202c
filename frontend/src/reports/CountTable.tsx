// Counts as the printable pages show them: a table of counts with its
// verdict, and the badge of a total that does or does not match.
import type { CandidateResult } from '../api';
import { verdictFor } from './verdict';

/** One table of counts in the order received, then its verdict. */
export function CountTable({
  candidates,
  blank,
}: {
  candidates: readonly CandidateResult[];
  blank: number;
}) {
  const verdict = verdictFor(candidates);
  return (
    <>
      <ul className="count-table">
        {candidates.map((c, i) => (
          <li key={i}>
            <span>{c.name}</span>
            <b>{c.count}</b>
          </li>
        ))}
        {blank > 0 && (
          <li>
            <span>En blanco</span>
            <span>{blank}</span>
          </li>
        )}
      </ul>
      <p className={`verdict verdict-${verdict.tone}`}>{verdict.text}</p>
    </>
  );
}

export function MatchBadge({ ok }: { ok: boolean }) {
  return (
    <span className={ok ? 'badge badge-ok' : 'badge badge-bad'}>
      {ok ? '✔ cuadra' : '⚠ descuadre'}
    </span>
  );
}
