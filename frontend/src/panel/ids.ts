/**
 * A new identifier for a position or a candidate: up to seven base-36 digits
 * of a random fraction. The database rejects clashes across all elections,
 * so a clash shows up as a failed save rather than as silent corruption.
 */
export function newId(random: () => number = Math.random): string {
  return random().toString(36).slice(2, 9);
}
