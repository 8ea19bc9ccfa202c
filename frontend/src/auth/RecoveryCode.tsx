import { useState } from 'react';
import { Button, CopyIcon, PrinterIcon } from '../ui';
import { copyText } from './clipboard';
import { copiedText, copyFailedText } from './texts';

/** The recovery code, shown once right after the account is created. */
export function RecoveryCode({ code, onDone }: { code: string; onDone: () => void }) {
  const [outcome, setOutcome] = useState('');
  const copy = async () => setOutcome((await copyText(code)) ? copiedText : copyFailedText);
  return (
    <div>
      <h2>Guarda tu clave maestra</h2>
      <p className="muted">
        Si algún día olvidas tu clave, la recuperas con este código. Guárdalo, cópialo o imprímelo —
        no se vuelve a mostrar.
      </p>
      <pre className="recovery-code" aria-label="Clave maestra">
        {code}
      </pre>
      <div className="recovery-actions">
        <Button variant="ghost" onClick={() => void copy()}>
          <CopyIcon size={20} /> Copiar
        </Button>
        <Button variant="ghost" onClick={() => window.print()}>
          <PrinterIcon size={20} /> Imprimir
        </Button>
        <Button onClick={onDone}>Ya lo guardé, continuar</Button>
      </div>
      <p className="muted small recovery-outcome" aria-live="polite">
        {outcome}
      </p>
    </div>
  );
}
