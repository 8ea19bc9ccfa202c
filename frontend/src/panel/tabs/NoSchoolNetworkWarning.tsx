// A warning for a teacher whose computer is on no school network.

/** Said when the program found no school network: the QR then leads nowhere else. */
export function NoSchoolNetworkWarning({ url }: { url: string }) {
  if (!isLocalhostUrl(url)) return null;
  return (
    <p className="network-warning" role="status">
      No se encontró la red del colegio: conecta este computador a la red y vuelve a abrir Pelmora.
      Mientras tanto solo este computador puede votar.
    </p>
  );
}

function isLocalhostUrl(url: string): boolean {
  try {
    return new URL(url).hostname === 'localhost';
  } catch {
    return false;
  }
}
