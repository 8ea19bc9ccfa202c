// How every screen and printout says what came from the booths and what
// from paper, once an election has paper votes.

/** "urna 1 · papel 2" for a count with its paper part; '' without paper votes. */
export function partsText(count: number, paper: number | undefined): string {
  return paper === undefined ? '' : `urna ${count - paper} · papel ${paper}`;
}

/** The line that says how many ballots were on paper. */
export function ballotsLine(booth: number, paper: number): string {
  return `Votos en urna electrónica: ${booth} · Votos en papel: ${paper}`;
}
