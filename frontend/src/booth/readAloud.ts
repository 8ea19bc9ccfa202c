// What "Escuchar" reads on each screen: the texts as the screen shows them.
import { type BallotPosition, candidateDetail, namesOf } from './derive';
import type { BoothState } from './machine';

export const blankVoteText = 'Voto en blanco';

/** The position's name, then each option as it is written on its button. */
export function ballotReading(position: BallotPosition): string[] {
  const options = position.candidates.map((c) => {
    const detail = candidateDetail(c);
    return detail ? `${c.name}, ${detail}` : c.name;
  });
  return [position.name, ...options, blankVoteText];
}

/** The instruction of the identification, then the step the student is on. */
export function identifyReading(
  state: Pick<BoothState, 'roll' | 'grade' | 'course' | 'name'>,
): string[] {
  const { roll, grade, course, name } = state;
  const instruction = 'Paso 1. Encuéntrate en la lista.';
  if (!grade) return [instruction, 'Elige tu grado.'];
  if (!course) return [instruction, `Grado ${grade}. Elige tu curso.`];
  if (!name) {
    const step =
      namesOf(roll, grade, course).length === 0
        ? 'Todos ya votaron en este curso.'
        : 'Elige tu nombre.';
    return [instruction, `Grado ${grade}, curso ${course}. ${step}`];
  }
  return [instruction, `${name}, grado ${grade}, curso ${course}. Toca Continuar.`];
}
