import type { CandidateResult } from '../api/results';
import { counted } from '../ui/counted';

export interface Verdict {
  text: string;
  tone: 'danger' | 'primary';
}

const votes = (count: number) => counted(count, 'voto', 'votos');

/**
 * The count record's verdict, read from the first two candidates of a list
 * ordered by count; blank votes never take part.
 */
export function verdictFor(candidates: readonly CandidateResult[]): Verdict {
  const [first, second] = candidates;
  if (first && second && first.count > 0 && second.count === first.count) {
    return {
      text: `Empate en el primer lugar con ${votes(first.count)}. Se requiere desempate según el reglamento.`,
      tone: 'danger',
    };
  }
  if (first && first.count > 0) {
    return {
      text: `Se declara electo(a): ${first.name}, con ${votes(first.count)}.`,
      tone: 'primary',
    };
  }
  return { text: 'Sin votos registrados.', tone: 'primary' };
}
