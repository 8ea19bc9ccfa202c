// "Mesa": the jury finds each student on the roll and lets them into a free
// station; below, every station with whom it holds.
import { useMemo, useState } from 'react';
import { type StationCheckIn, type Student, courseText } from '../../api';
import { BallotBoxIcon, Button, ChoiceSelect, Field, Input, MessageLine } from '../../ui';
import { distinctSorted, gradesOf } from '../../booth/derive';
import {
  type JuryFilter,
  clockTime,
  freeStations,
  searchRoll,
  searchable,
  stationName,
} from '../jury';
import { useStore } from '../../store';
import { SectionHeader } from '../tabText';
import { StationLiveness, useStationLiveness } from './StationHealth';
import { useJuryTable } from './useJuryTable';

/** Results drawn at most: the search narrows long before anyone scrolls this far. */
const SHOWN = 40;

export function JuryTab() {
  const { roll, stations, checkIn, cancel } = useJuryTable();
  const active = useStore((s) => s.election.checkIn);
  const [filter, setFilter] = useState<JuryFilter>({ text: '', grade: '', course: '' });
  const [error, setError] = useState('');
  const students = useMemo(() => searchable(roll), [roll]);
  const found = useMemo(() => searchRoll(students, filter), [students, filter]);
  const free = useMemo(() => freeStations(stations), [stations]);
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

  return (
    <section>
      <SectionHeader icon={BallotBoxIcon} title="Mesa" />
      {!active && (
        <p className="muted">
          Esta elección no usa la identificación por el jurado: cada estudiante se busca en la lista
          del puesto. Actívala en «Elecciones» antes de abrir la votación.
        </p>
      )}
      <Field label="Buscar estudiante">
        <Input
          type="search"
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
      <ul className="bordered-list">
        {found.slice(0, SHOWN).map((student) => (
          <StudentRow
            key={student.id}
            student={student}
            free={free}
            holding={stations.find((station) => station.studentId === student.id)}
            onAdmit={(station) => void admit(student.id, station)}
          />
        ))}
      </ul>
      {found.length > SHOWN && (
        <p className="muted small">Y {found.length - SHOWN} más: escribe más del nombre.</p>
      )}
      <StationTable stations={stations} onCancel={(ip) => void cancel(ip).then(setError)} />
    </section>
  );
}

interface StudentRowProps {
  student: Student;
  /** The stations free for a check-in, shared by every row. */
  free: StationCheckIn[];
  /** The station where this student is checked in, if any. */
  holding: StationCheckIn | undefined;
  onAdmit: (station: string) => void;
}

function StudentRow({ student, free, holding, onAdmit }: StudentRowProps) {
  const [choosing, setChoosing] = useState(false);
  const admit = () => (free.length === 1 ? onAdmit(free[0].ip) : setChoosing(true));
  return (
    <li className="jury-student">
      <span>
        <b>{student.name}</b>
        <span className="muted small"> {courseText(student.grade, student.course)}</span>
      </span>
      {student.hasVoted ? (
        <span className="pill">Ya votó</span>
      ) : holding ? (
        <span className="muted small">En {stationName(holding)}</span>
      ) : choosing && free.length > 1 ? (
        <span className="jury-choices">
          {free.map((station) => (
            <Button key={station.ip} large onClick={() => onAdmit(station.ip)}>
              {stationName(station)}
            </Button>
          ))}
        </span>
      ) : (
        <Button large disabled={free.length === 0} onClick={admit}>
          Habilitar
        </Button>
      )}
    </li>
  );
}

function StationTable({
  stations,
  onCancel,
}: {
  stations: StationCheckIn[];
  onCancel: (ip: string) => void;
}) {
  const liveness = useStationLiveness();
  if (stations.length === 0) {
    return <p className="muted small">Aún no hay puestos habilitados.</p>;
  }
  return (
    <>
      <h2 className="stations-title">Puestos</h2>
      <ul className="bordered-list jury-stations">
        {stations.map((station) => (
          <li key={station.ip}>
            <span>
              <b>{stationName(station)}</b>{' '}
              {station.name === null ? (
                <span className="muted">Libre</span>
              ) : (
                <span>
                  Habilitado: {station.name} (desde {clockTime(station.since)})
                </span>
              )}
              <StationLiveness liveness={liveness.get(station.ip)} />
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
