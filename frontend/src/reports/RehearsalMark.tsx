// A rehearsal's count, printed: "SIMULACRO" across every page (a fixed
// element repeats on each printed page) and a line that says it in words.
export function RehearsalMark() {
  return (
    <>
      <div className="rehearsal-watermark" aria-hidden="true">
        SIMULACRO
      </div>
      <p className="rehearsal-line">SIMULACRO: estos votos son de prueba y no cuentan.</p>
    </>
  );
}
