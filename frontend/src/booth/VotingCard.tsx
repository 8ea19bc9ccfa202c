// Step 2: one position at a time, each candidate or a blank vote.
import type { Candidate } from '../api/types';
import { Button, Card, LockIcon, MessageLine } from '../ui';
import { type BallotPosition, candidateDetail, initialOf } from './derive';
import { ScreenHeading } from './focus';
import { ListenButton } from './ListenButton';
import { ballotReading, blankVoteText } from './readAloud';
import { NotMeButton } from './ReviewCard';
import { stopSpeaking } from './speech';

interface VotingCardProps {
  positions: BallotPosition[];
  index: number;
  /** The candidate id chosen so far for this position, when coming back to change it. */
  chosen: string | undefined;
  error: string;
  onChoose: (candidateId: string) => void;
  onSubmitEmpty: () => void;
  onNotMe: () => void;
}

export const emptyBallotText = 'No hay cargos para tu grado en esta elección.';

export function VotingCard({
  positions,
  index,
  chosen,
  error,
  onChoose,
  onSubmitEmpty,
  onNotMe,
}: VotingCardProps) {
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
        <PositionOptions
          key={position.id}
          position={position}
          chosen={chosen}
          onChoose={(id) => {
            stopSpeaking();
            onChoose(id);
          }}
        />
      ) : (
        <EmptyBallot onSubmit={onSubmitEmpty} />
      )}
      <MessageLine text={error} />
      <NotMeButton onClick={onNotMe} />
    </Card>
  );
}

function PositionOptions({
  position,
  chosen,
  onChoose,
}: {
  position: BallotPosition;
  chosen: string | undefined;
  onChoose: (id: string) => void;
}) {
  return (
    <>
      <div className="booth-heading-row">
        <ScreenHeading className="booth-position" id={`cargo-${position.id}`}>
          {position.name}
        </ScreenHeading>
        <ListenButton texts={() => ballotReading(position)} />
      </div>
      <ul className="booth-options" aria-labelledby={`cargo-${position.id}`}>
        {position.candidates.map((candidate) => (
          <li key={candidate.id}>
            <CandidateOption
              candidate={candidate}
              pressed={chosen === undefined ? undefined : chosen === candidate.id}
              onChoose={onChoose}
            />
          </li>
        ))}
        <li>
          <button
            type="button"
            className="booth-option"
            aria-pressed={chosen === undefined ? undefined : chosen === ''}
            onClick={() => onChoose('')}
          >
            <span className="booth-disc booth-disc-blank" aria-hidden="true">
              <span>En</span>
              <span>blanco</span>
            </span>
            <span className="booth-option-label">
              <span className="booth-option-name">{blankVoteText}</span>
            </span>
          </button>
        </li>
      </ul>
    </>
  );
}

function CandidateOption({
  candidate,
  pressed,
  onChoose,
}: {
  candidate: Candidate;
  /** Whether this is the choice being changed; undefined on a first pass. */
  pressed: boolean | undefined;
  onChoose: (id: string) => void;
}) {
  const detail = candidateDetail(candidate);
  return (
    <button
      type="button"
      className="booth-option"
      aria-pressed={pressed}
      onClick={() => onChoose(candidate.id)}
    >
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
  return (
    <>
      <ScreenHeading className="booth-position booth-empty">{emptyBallotText}</ScreenHeading>
      <Button full large onClick={onSubmit}>
        Registrar participación
      </Button>
    </>
  );
}
