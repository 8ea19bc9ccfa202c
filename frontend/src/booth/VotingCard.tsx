// Step 2: one position at a time, each candidate or a blank vote.
import type { Candidate } from '../api/types';
import { Button, Card, LockIcon, MessageLine } from '../ui';
import { type BallotPosition, candidateDetail, initialOf } from './derive';
import { useFocusOnMount } from './focus';

interface VotingCardProps {
  positions: BallotPosition[];
  index: number;
  error: string;
  onChoose: (candidateId: string) => void;
  onSubmitEmpty: () => void;
}

export const emptyBallotText = 'No hay cargos para tu grado en esta elección.';

export function VotingCard({ positions, index, error, onChoose, onSubmitEmpty }: VotingCardProps) {
  const position = positions[index];
  return (
    <Card>
      <div className="booth-step muted small booth-step-row">
        <span>
          <strong>Paso 2</strong> · Marca tu voto
        </span>
        {position && (
          <span>
            Cargo {index + 1} de {positions.length}
          </span>
        )}
      </div>
      <p className="booth-secret">
        <LockIcon size={20} /> Tu voto es secreto.
      </p>
      {position ? (
        <PositionOptions key={position.id} position={position} onChoose={onChoose} />
      ) : (
        <EmptyBallot onSubmit={onSubmitEmpty} />
      )}
      <MessageLine text={error} />
    </Card>
  );
}

function PositionOptions({
  position,
  onChoose,
}: {
  position: BallotPosition;
  onChoose: (id: string) => void;
}) {
  const heading = useFocusOnMount<HTMLHeadingElement>();
  return (
    <>
      <h1 ref={heading} tabIndex={-1} className="booth-position" id={`cargo-${position.id}`}>
        {position.name}
      </h1>
      <ul className="booth-options" aria-labelledby={`cargo-${position.id}`}>
        {position.candidates.map((candidate) => (
          <li key={candidate.id}>
            <CandidateOption candidate={candidate} onChoose={onChoose} />
          </li>
        ))}
        <li>
          <button type="button" className="booth-option" onClick={() => onChoose('')}>
            <span className="booth-disc booth-disc-blank" aria-hidden="true">
              <span>En</span>
              <span>blanco</span>
            </span>
            <span className="booth-option-label">
              <span className="booth-option-name">Voto en blanco</span>
            </span>
          </button>
        </li>
      </ul>
    </>
  );
}

function CandidateOption({
  candidate,
  onChoose,
}: {
  candidate: Candidate;
  onChoose: (id: string) => void;
}) {
  const detail = candidateDetail(candidate);
  return (
    <button type="button" className="booth-option" onClick={() => onChoose(candidate.id)}>
      <span className="booth-disc" aria-hidden="true">
        {candidate.photo ? <img src={candidate.photo} alt="" /> : initialOf(candidate.name)}
      </span>
      <span className="booth-option-label">
        <span className="booth-option-name">{candidate.name}</span>
        {detail && <span className="booth-option-detail"> · {detail}</span>}
      </span>
    </button>
  );
}

/** A student with no position for their grade still records the participation. */
function EmptyBallot({ onSubmit }: { onSubmit: () => void }) {
  const heading = useFocusOnMount<HTMLHeadingElement>();
  return (
    <>
      <h1 ref={heading} tabIndex={-1} className="booth-position booth-empty">
        {emptyBallotText}
      </h1>
      <Button full large onClick={onSubmit}>
        Registrar participación
      </Button>
    </>
  );
}
