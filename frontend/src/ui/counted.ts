// A number and what it counts, in the singular for one: "1 voto", "3 votos".
export const counted = (n: number, one: string, many: string): string =>
  n === 1 ? `1 ${one}` : `${n} ${many}`;
