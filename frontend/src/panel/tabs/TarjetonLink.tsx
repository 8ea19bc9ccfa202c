// "Imprimir tarjetón": the paper ballot, printable in a tab of its own.
export function TarjetonLink() {
  return (
    // noopener: the printable page gets no handle on the panel's window
    <a className="btn btn-ghost" href="/tarjeton" target="_blank" rel="noopener noreferrer">
      Imprimir tarjetón
    </a>
  );
}
