// The booth's screens when the jury checks each student in: waiting for the
// jury, the greeting of the student checked in, and the way back to the jury.
import type { CheckedIn } from '../api/checkins';
import { courseText } from '../api/types';
import { Button } from '../ui';
import { ScreenHeading } from './focus';
import { StatusCard } from './StatusScreens';

/** How the jury's table names the teacher's own computer as a station. */
export const thisComputerName = 'Este computador';

export function JuryWaitScreen({ ip, thisComputer }: { ip: string; thisComputer: boolean }) {
  return (
    <StatusCard>
      <ScreenHeading>Espera a que el jurado te habilite</ScreenHeading>
      <p className="booth-ip">{thisComputer ? thisComputerName : `Puesto ${ip || '—'}`}</p>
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
  return (
    <StatusCard>
      <ScreenHeading>
        Hola, {student.name} ({courseText(student.grade, student.course)})
      </ScreenHeading>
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
  return (
    <StatusCard>
      <ScreenHeading>Vuelve a la mesa del jurado</ScreenHeading>
    </StatusCard>
  );
}
