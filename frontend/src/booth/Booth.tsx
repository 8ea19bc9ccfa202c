// The voting booth at "/votar": one screen per state of the booth.
import { unreachableText } from '../api/client';
import { Button, CheckCircleIcon, Spinner } from '../ui';
import { BoothDialog } from './BoothDialog';
import { BackToJuryScreen, GreetingScreen, JuryWaitScreen } from './CheckInScreens';
import { ScreenHeading } from './focus';
import { FullscreenButton } from './FullscreenButton';
import { IdentifyCard } from './IdentifyCard';
import { type BoothState, ballotOf, choiceBeingChanged } from './machine';
import { ReviewCard } from './ReviewCard';
import { SavingCard } from './SavingCard';
import { ClosedScreen, NotEnabledScreen, PairingRefusedScreen, StatusCard } from './StatusScreens';
import { useBooth } from './useBooth';
import { VotingCard } from './VotingCard';
import './booth.css';

type BoothControls = ReturnType<typeof useBooth>;

export function Booth() {
  const booth = useBooth();
  const { state } = booth;
  const asking = state.idleCountdown !== null || state.leaving;
  return (
    <div className="booth">
      {/* `inert` keeps touches and the keyboard off the screen behind a question. */}
      <div className="booth-column" {...(asking ? { inert: '' } : {})}>
        {state.rehearsal && (
          <p className="booth-rehearsal" role="status">
            SIMULACRO · este voto no cuenta
          </p>
        )}
        <BoothScreen booth={booth} />
        {hasFullscreenOffer(state) && <FullscreenButton />}
        {state.offline && state.phase !== 'saving' && (
          <p className="msg-line booth-offline" role="alert">
            {unreachableText}
          </p>
        )}
      </div>
      <BoothQuestion booth={booth} />
    </div>
  );
}

/** The waiting screens and the start screen offer full screen. */
function hasFullscreenOffer(state: BoothState): boolean {
  return (
    state.phase === 'notEnabled' ||
    state.phase === 'closed' ||
    state.phase === 'pairingRefused' ||
    state.phase === 'waiting' ||
    state.phase === 'juryWait'
  );
}

function BoothQuestion({ booth }: { booth: BoothControls }) {
  const { state } = booth;
  if (state.idleCountdown !== null) {
    return (
      <BoothDialog title="¿Sigues ahí?">
        <p className="booth-countdown" aria-live="polite">
          El puesto vuelve al inicio en <b>{state.idleCountdown}</b>&nbsp;s.
        </p>
        <Button full large autoFocus onClick={booth.stillHere}>
          Sí, continuar
        </Button>
      </BoothDialog>
    );
  }
  if (state.leaving) {
    return (
      <BoothDialog title="¿Volver al inicio? Tu voto no se ha registrado.">
        <div className="booth-dialog-actions">
          <Button variant="ghost" large autoFocus onClick={booth.notMeCancelled}>
            Cancelar
          </Button>
          <Button large onClick={booth.notMeConfirmed}>
            Sí, volver
          </Button>
        </div>
      </BoothDialog>
    );
  }
  return null;
}

function BoothScreen({ booth }: { booth: BoothControls }) {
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
    case 'pairingRefused':
      return <PairingRefusedScreen ip={state.ip} />;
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
          chosen={choiceBeingChanged(state)}
          error={state.error}
          onChoose={booth.choose}
          onSubmitEmpty={booth.confirmVote}
          onNotMe={booth.notMe}
        />
      );
    case 'review':
      return (
        <ReviewCard
          positions={ballotOf(state)}
          choices={state.choices}
          onChange={booth.change}
          onConfirm={booth.confirmVote}
          onNotMe={booth.notMe}
        />
      );
    case 'saving':
      return <SavingCard state={state} onRetryNow={booth.retryNow} />;
    case 'done':
      return <DoneScreen />;
    case 'waiting':
      return <WaitingScreen onStart={booth.nextStudent} />;
    case 'juryWait':
      return <JuryWaitScreen ip={state.ip} thisComputer={state.thisComputer} />;
    case 'greeting':
      return state.checkedIn ? (
        <GreetingScreen
          student={state.checkedIn}
          onBegin={booth.begin}
          onNotMe={booth.notMeAtGreeting}
        />
      ) : null;
    case 'backToJury':
      return <BackToJuryScreen />;
  }
}

function DoneScreen() {
  return (
    <StatusCard>
      <CheckCircleIcon size={64} className="booth-done-icon" />
      <ScreenHeading>¡Voto registrado!</ScreenHeading>
      <p>Gracias por participar.</p>
    </StatusCard>
  );
}

function WaitingScreen({ onStart }: { onStart: () => void }) {
  return (
    <StatusCard>
      <ScreenHeading className="booth-ready">Puesto listo</ScreenHeading>
      <p>Cuando el siguiente estudiante esté frente al equipo, toca para comenzar.</p>
      <Button variant="accent" large onClick={onStart}>
        Comenzar
      </Button>
    </StatusCard>
  );
}
