// Step 3: the student sees every choice before the ballot is sent.
import { Button, Card, LockIcon } from '../ui';
import { type BallotPosition, candidateDetail } from './derive';
import { ScreenHeading } from './focus';
import { blankVoteText } from './readAloud';

interface ReviewCardProps {
  positions: BallotPosition[];
  choices: Record<string, string>;
  onChange: (index: number) => void;
  onConfirm: () => void;
  onNotMe: () => void;
}

export function ReviewCard({ positions, choices, onChange, onConfirm, onNotMe }: ReviewCardProps) {
  return (
    <Card>
      <p className="booth-step muted small">
        <strong>Paso 3</strong> · Confirma
      </p>
      <p className="booth-secret">
        <LockIcon size={20} /> Tu voto es secreto.
      </p>
      <ScreenHeading className="booth-position">Revisa tu voto</ScreenHeading>
      <ul className="booth-review">
        {positions.map((position, index) => (
          <li key={position.id}>
            <PositionChoice position={position} choices={choices} />
            <Button
              variant="ghost"
              onClick={() => onChange(index)}
              aria-label={`Cambiar ${position.name}`}
            >
              Cambiar
            </Button>
          </li>
        ))}
      </ul>
      <Button full large onClick={onConfirm}>
        Confirmar voto
      </Button>
      <NotMeButton onClick={onNotMe} />
    </Card>
  );
}

/** A position's name over what the student chose for it. */
export function PositionChoice({
  position,
  choices,
}: {
  position: BallotPosition;
  choices: Record<string, string>;
}) {
  return (
    <span>
      <span className="booth-review-position muted small">{position.name}</span>
      <ChosenOption position={position} candidateId={choices[position.id] ?? ''} />
    </span>
  );
}

function ChosenOption({
  position,
  candidateId,
}: {
  position: BallotPosition;
  candidateId: string;
}) {
  const candidate = position.candidates.find((c) => c.id === candidateId);
  if (!candidate) return <span className="booth-option-name">{blankVoteText}</span>;
  const detail = candidateDetail(candidate);
  return (
    <span>
      <span className="booth-option-name">{candidate.name}</span>
      {detail && <span className="booth-option-detail"> · {detail}</span>}
    </span>
  );
}

/** "No soy yo": for a student who is not the one identified, or who wants to leave. */
export function NotMeButton({ onClick }: { onClick: () => void }) {
  return (
    <Button variant="ghost" full className="booth-not-me" onClick={onClick}>
      No soy yo
    </Button>
  );
}
