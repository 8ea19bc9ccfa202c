// The booth's screens when the jury checks each student in: waiting for the
// jury, the greeting of the student checked in, and the way back to the jury.
import type { CheckedIn } from '../api/booth';
import { Button } from '../ui';
import { useFocusOnMount } from './focus';
import { StatusCard } from './StatusScreens';

export function JuryWaitScreen({ ip }: { ip: string }) {
  const heading = useFocusOnMount<HTMLHeadingElement>();
  return (
    <StatusCard>
      <h1 ref={heading} tabIndex={-1}>
        Espera a que el jurado te habilite
      </h1>
      <p className="booth-ip">Puesto {ip || '—'}</p>
    </StatusCard>
  );
}

export function GreetingScreen({
  student,
  onBegin,
  onNotMe,
}: {
  student: CheckedIn;
  onBegin: () => void;
  onNotMe: () => void;
}) {
  const heading = useFocusOnMount<HTMLHeadingElement>();
  return (
    <StatusCard>
      <h1 ref={heading} tabIndex={-1}>
        Hola, {student.name} ({student.grade}-{student.course})
      </h1>
      <Button variant="accent" large onClick={onBegin}>
        Comenzar
      </Button>
      <Button variant="ghost" large onClick={onNotMe}>
        No soy yo
      </Button>
    </StatusCard>
  );
}

export function BackToJuryScreen() {
  const heading = useFocusOnMount<HTMLHeadingElement>();
  return (
    <StatusCard>
      <h1 ref={heading} tabIndex={-1}>
        Vuelve a la mesa del jurado
      </h1>
    </StatusCard>
  );
}
