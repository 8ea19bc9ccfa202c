// The voting booth at "/votar": one screen per state of the booth.
import { unreachableText } from '../api/client';
import { Button, CheckCircleIcon, Spinner } from '../ui';
import { useFocusOnMount } from './focus';
import { IdentifyCard } from './IdentifyCard';
import { ballotOf } from './machine';
import { ClosedScreen, NotEnabledScreen, StatusCard } from './StatusScreens';
import { useBooth } from './useBooth';
import { VotingCard } from './VotingCard';
import './booth.css';

export function Booth() {
  const booth = useBooth();
  const { state } = booth;
  return (
    <div className="booth">
      <div className="booth-column">
        <BoothScreen booth={booth} />
        {state.offline && (
          <p className="msg-line booth-offline" role="alert">
            {unreachableText}
          </p>
        )}
      </div>
    </div>
  );
}

function BoothScreen({ booth }: { booth: ReturnType<typeof useBooth> }) {
  const { state } = booth;
  switch (state.phase) {
    case 'loading':
      return (
        <StatusCard>
          <p className="muted">Cargando…</p>
        </StatusCard>
      );
    case 'notEnabled':
      return <NotEnabledScreen ip={state.ip} />;
    case 'closed':
      return <ClosedScreen />;
    case 'identify':
      return (
        <IdentifyCard
          state={state}
          onGrade={booth.chooseGrade}
          onCourse={booth.chooseCourse}
          onName={booth.chooseName}
          onContinue={booth.continueToBallot}
        />
      );
    case 'voting':
      if (state.pausing) {
        return (
          <StatusCard>
            <Spinner label="Un momento" />
            <p className="muted">Un momento…</p>
          </StatusCard>
        );
      }
      return (
        <VotingCard
          positions={ballotOf(state)}
          index={state.index}
          error={state.error}
          onChoose={booth.choose}
          onSubmitEmpty={booth.submitEmptyBallot}
        />
      );
    case 'saving':
      return (
        <StatusCard>
          <Spinner label="Guardando tu voto" />
          <p className="booth-saving">Guardando tu voto…</p>
        </StatusCard>
      );
    case 'done':
      return <DoneScreen />;
    case 'waiting':
      return <WaitingScreen onStart={booth.nextStudent} />;
  }
}

function DoneScreen() {
  const heading = useFocusOnMount<HTMLHeadingElement>();
  return (
    <StatusCard>
      <CheckCircleIcon size={64} className="booth-done-icon" />
      <h1 ref={heading} tabIndex={-1}>
        ¡Voto registrado!
      </h1>
      <p>Gracias por participar.</p>
    </StatusCard>
  );
}

function WaitingScreen({ onStart }: { onStart: () => void }) {
  const heading = useFocusOnMount<HTMLHeadingElement>();
  return (
    <StatusCard>
      <h1 ref={heading} tabIndex={-1} className="booth-ready">
        Puesto listo
      </h1>
      <p>Cuando el siguiente estudiante esté frente al equipo, toca para comenzar.</p>
      <Button variant="accent" large onClick={onStart}>
        Comenzar
      </Button>
    </StatusCard>
  );
}
