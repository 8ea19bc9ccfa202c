// "Mesa": the jury finds each student on the roll and lets them into a free
// station, or marks them as voting on paper; below, every station with whom
// it holds.
import { useMemo, useState } from 'react';
import { type StationCheckIn, type Student, courseText } from '../../api';
import {
  BallotBoxIcon,
  Button,
  ChoiceSelect,
  Field,
  Input,
  MessageLine,
  useConfirm,
} from '../../ui';
import { distinctSorted, gradesOf } from '../../booth/derive';
import {
  type JuryFilter,
  clockTime,
  freeStations,
  searchRoll,
  searchable,
  stationLiveness,
  stationName,
} from '../jury';
import { useStore } from '../../store';
import { SectionHeader } from '../tabText';
import { StationLiveness } from './StationHealth';
import { useJuryTable } from './useJuryTable';

/** Results drawn at most: the search narrows long before anyone scrolls this far. */
const SHOWN = 40;

export function JuryTab() {
  const { roll, stations, now, lost, onPaper, checkIn, cancel, markPaper } = useJuryTable();
  const active = useStore((s) => s.election.checkIn);
  const open = useStore((s) => s.results?.open === true);
  const [dialog, confirm] = useConfirm();
  const [filter, setFilter] = useState<JuryFilter>({ text: '', grade: '', course: '' });
  const [error, setError] = useState('');
  const students = useMemo(() => searchable(roll), [roll]);
  const found = useMemo(() => searchRoll(students, filter), [students, filter]);
  const free = useMemo(() => freeStations(stations, now), [stations, now]);
  const grades = useMemo(() => gradesOf(roll), [roll]);
  // Courses as "6-1": without a grade chosen, "1" alone would name one of each grade.
  const courses = useMemo(
    () =>
      distinctSorted(
        roll
          .filter((s) => !filter.grade || s.grade === filter.grade)
          .map((s) => courseText(s.grade, s.course)),
      ),
    [roll, filter.grade],
  );

  const admit = async (studentId: string, station: string) =>
    setError(await checkIn(studentId, station));
  const votedOnPaper = async (student: Student) => {
    const yes = await confirm({
      title: `¿Marcar a ${student.name} como votante en papel?`,
      body: 'Entrega el tarjetón y deposítalo en la urna.',
      cancel: 'Cancelar',
      confirm: 'Sí, votó en papel',
    });
    if (yes) setError(await markPaper(student.id));
  };

  return (
    <section>
      <SectionHeader icon={BallotBoxIcon} title="Mesa" />
      {!active && (
        <p className="muted">
          Esta elección no usa la identificación por el jurado: cada estudiante se busca en la lista
          del puesto. Actívala en «Elecciones» antes de abrir la votación.
        </p>
      )}
      {lost && <LostConnection since={now} />}
      <Field label="Buscar estudiante">
        <Input
          type="search"
          placeholder="Buscar estudiante"
          value={filter.text}
          autoComplete="off"
          onChange={(e) => setFilter({ ...filter, text: e.target.value })}
        />
      </Field>
      <div className="jury-filters">
        <ChoiceSelect
          aria-label="Grado"
          prompt="Grado"
          choices={grades}
          value={filter.grade}
          onChange={(e) => setFilter({ ...filter, grade: e.target.value, course: '' })}
        />
        <ChoiceSelect
          aria-label="Curso"
          prompt="Curso"
          choices={courses}
          value={filter.course}
          onChange={(e) => setFilter({ ...filter, course: e.target.value })}
        />
      </div>
      <MessageLine text={error} />
      <ul className={lost ? 'bordered-list jury-old' : 'bordered-list'}>
        {found.slice(0, SHOWN).map((student) => (
          <StudentRow
            key={student.id}
            student={student}
            free={free}
            holding={stations.find((station) => station.studentId === student.id)}
            onPaper={onPaper.has(student.id)}
            canVoteOnPaper={open}
            onAdmit={(station) => void admit(student.id, station)}
            onVoteOnPaper={() => void votedOnPaper(student)}
          />
        ))}
      </ul>
      {found.length > SHOWN && (
        <p className="muted small">Y {found.length - SHOWN} más: escribe más del nombre.</p>
      )}
      <StationTable
        stations={stations}
        now={now}
        old={lost}
        onCancel={(ip) => void cancel(ip).then(setError)}
      />
      {dialog}
    </section>
  );
}

/** Said within seconds of losing the program, and until it answers again. */
function LostConnection({ since }: { since: string }) {
  return (
    <p className="jury-lost" role="alert">
      Sin conexión con Pelmora: la tabla no está al día
      {since && <> (es de las {clockTime(since)})</>}. Revisa la red o que el programa siga abierto
      en el computador del docente.
    </p>
  );
}

interface StudentRowProps {
  student: Student;
  /** The stations free for a check-in and connected now, shared by every row. */
  free: StationCheckIn[];
  /** The station where this student is checked in, if any. */
  holding: StationCheckIn | undefined;
  /** Marked at this table as having voted on paper. */
  onPaper: boolean;
  /** Voting is open, so a student who has not voted may vote on paper. */
  canVoteOnPaper: boolean;
  onAdmit: (station: string) => void;
  onVoteOnPaper: () => void;
}

function StudentRow(props: StudentRowProps) {
  const { student, onPaper, canVoteOnPaper, onVoteOnPaper } = props;
  return (
    <li className="jury-student">
      <span>
        <b>{student.name}</b>
        <span className="muted small"> {courseText(student.grade, student.course)}</span>
      </span>
      {student.hasVoted ? (
        <span className="pill">{onPaper ? 'Votó en papel' : 'Ya votó'}</span>
      ) : (
        <span className="jury-actions">
          <BoothChoice {...props} />
          {canVoteOnPaper && (
            <Button variant="ghost" large onClick={onVoteOnPaper}>
              Votó en papel
            </Button>
          )}
        </span>
      )}
    </li>
  );
}

/** Where a student who has not voted stands with the booths: checked in, or to be. */
function BoothChoice({ free, holding, onAdmit }: StudentRowProps) {
  const [choosing, setChoosing] = useState(false);
  const admit = () => (free.length === 1 ? onAdmit(free[0].ip) : setChoosing(true));
  return holding ? (
    <span className="muted small">En {stationName(holding)}</span>
  ) : choosing && free.length > 1 ? (
    <span className="jury-choices">
      {free.map((station) => (
        <Button
          key={station.ip}
          large
          onClick={() => {
            setChoosing(false);
            onAdmit(station.ip);
          }}
        >
          {stationName(station)}
        </Button>
      ))}
    </span>
  ) : (
    <Button large disabled={free.length === 0} onClick={admit}>
      {free.length === 1 ? `Habilitar en ${stationName(free[0])}` : 'Habilitar'}
    </Button>
  );
}

interface StationTableProps {
  stations: StationCheckIn[];
  /** The server's clock when it sent them. */
  now: string;
  /** The program did not answer the last round: what is shown may have changed. */
  old: boolean;
  onCancel: (ip: string) => void;
}

function StationTable({ stations, now, old, onCancel }: StationTableProps) {
  if (stations.length === 0) {
    return <p className="muted small">Aún no hay puestos habilitados.</p>;
  }
  return (
    <>
      <h2 className="stations-title">Puestos</h2>
      <ul className={old ? 'bordered-list jury-stations jury-old' : 'bordered-list jury-stations'}>
        {stations.map((station) => (
          <li key={station.ip}>
            <span className="jury-station">
              <b className="jury-station-name">{stationName(station)}</b>
              <StationLiveness liveness={stationLiveness(station, now)} />
              <span className="jury-station-state">
                {station.name !== null ? (
                  <>
                    Habilitado: {station.name} (desde {clockTime(station.since)})
                  </>
                ) : station.returned !== null ? (
                  <b>{station.returned} volvió a la mesa</b>
                ) : (
                  <span className="muted">Libre</span>
                )}
              </span>
            </span>
            {station.name !== null && (
              <Button variant="ghost" large onClick={() => onCancel(station.ip)}>
                Cancelar
              </Button>
            )}
          </li>
        ))}
      </ul>
    </>
  );
}
