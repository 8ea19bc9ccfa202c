// Placeholder of the record of the count until the real one lands.
export function ActaPage() {
  return <main className="center-page">Acta de escrutinio</main>;
}
