// A question that covers the booth until it is answered: "¿Sigues ahí?" and
// the "No soy yo" confirmation.
import type { ReactNode } from 'react';
import { useId } from 'react';
import { Card } from '../ui';

/** The screen behind stays visible but takes no touch, click or focus (`inert`). */
export function BoothDialog({ title, children }: { title: string; children: ReactNode }) {
  const titleId = useId();
  return (
    <div className="dialog-layer booth-dialog-backdrop">
      <Card className="booth-dialog" role="alertdialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId}>{title}</h2>
        {children}
      </Card>
    </div>
  );
}
