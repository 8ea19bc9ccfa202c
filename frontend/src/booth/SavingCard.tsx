// The ballot on its way, until the server has answered: its choices for a
// few seconds only (while the network is gone the next person at the booth
// would read them), then only that it is on its way and what the booth is
// doing about it.
import { useEffect, useState } from 'react';
import { Button, Spinner } from '../ui';
import { type BoothState, ballotOf } from './machine';
import { PositionChoice } from './ReviewCard';
import { StatusCard } from './StatusScreens';

interface SavingCardProps {
  state: BoothState;
  onRetryNow: () => void;
}

/** How long the ballot's choices stay on the saving screen. */
export const savingChoicesMs = 4000;
export const onItsWayText = 'Tu voto va en camino al computador del docente.';

export function SavingCard({ state, onRetryNow }: SavingCardProps) {
  const positions = ballotOf(state);
  const [choicesShown, setChoicesShown] = useState(true);
  useEffect(() => {
    const timer = setTimeout(() => setChoicesShown(false), savingChoicesMs);
    return () => clearTimeout(timer);
  }, []);
  return (
    <StatusCard>
      <Spinner label="Guardando tu voto" />
      <p className="booth-saving">Guardando tu voto…</p>
      {state.retryReason && (
        <p className="msg-line" role="status">
          {state.retryReason}
        </p>
      )}
      {state.retryNowOffered && (
        <Button large onClick={onRetryNow}>
          Reintentar ahora
        </Button>
      )}
      {!choicesShown && <p className="muted">{onItsWayText}</p>}
      {choicesShown && positions.length > 0 && (
        <ul className="booth-review">
          {positions.map((position) => (
            <li key={position.id}>
              <PositionChoice position={position} choices={state.choices} />
            </li>
          ))}
        </ul>
      )}
    </StatusCard>
  );
}
