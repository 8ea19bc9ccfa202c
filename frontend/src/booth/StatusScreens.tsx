import type { ReactNode } from 'react';
import { Card, LockIcon } from '../ui';
import { ScreenHeading } from './focus';

/** A tall card with its content centred, for the booth's waiting screens. */
export function StatusCard({ children }: { children: ReactNode }) {
  return <Card className="booth-status">{children}</Card>;
}

export function NotEnabledScreen({ ip }: { ip: string }) {
  return (
    <StatusCard>
      <LockIcon size={56} className="booth-lock" />
      <ScreenHeading>Este dispositivo aún no es un puesto de votación</ScreenHeading>
      <p>Pídele al docente que habilite este equipo. Tu dirección es:</p>
      <p className="booth-ip">{ip || '—'}</p>
      <p className="small muted">Se conectará automáticamente en cuanto te habiliten.</p>
    </StatusCard>
  );
}

/** Another device holds this address's pairing; the booth says hello again by itself. */
export function PairingRefusedScreen({ ip }: { ip: string }) {
  return (
    <StatusCard>
      <LockIcon size={56} className="booth-lock" />
      <ScreenHeading>Este puesto ya está emparejado con otro equipo.</ScreenHeading>
      <p>Pide al docente «Volver a emparejar» en «Votación».</p>
      {ip && <p className="booth-ip">{ip}</p>}
    </StatusCard>
  );
}

export function ClosedScreen() {
  return (
    <StatusCard>
      <ScreenHeading>La votación no está abierta</ScreenHeading>
      <p>Espera a que el docente abra la votación.</p>
    </StatusCard>
  );
}
