// The ballot on its way: it stays on screen, with what the booth is doing
// about it, until the server has answered.
import { Button, Spinner } from '../ui';
import { type BoothState, ballotOf } from './machine';
import { PositionChoice } from './ReviewCard';
import { StatusCard } from './StatusScreens';

interface SavingCardProps {
  state: BoothState;
  onRetryNow: () => void;
}

export function SavingCard({ state, onRetryNow }: SavingCardProps) {
  const positions = ballotOf(state);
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
      {positions.length > 0 && (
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
