import { describe, expect, it } from 'vitest';
import type { Candidate, ElectionDraft, Position, Student } from '../api';
import type { RollImport } from '../store';
import { type CheckInput, openCheckLines } from './openCheck';

const student = (grade: string, course: string, name: string): Student => ({
  id: `${grade}|${course}|${name}`.toLowerCase(),
  grade,
  course,
  name,
  hasVoted: false,
});

const candidate = (name: string, grade = '', course = ''): Candidate => ({
  id: name,
  name,
  grade,
  course,
});

const position = (name: string, scope: string, candidates: Candidate[]): Position => ({
  id: name,
  name,
  scope,
  candidates,
});

const roll = [
  student('6', 'A', 'Ana'),
  student('6', 'B', 'Beto'),
  student('11', 'A', 'Carla'),
  student('7', 'A', 'Dani'),
];
const courses = [
  { grade: '6', name: 'A' },
  { grade: '6', name: 'B' },
  { grade: '7', name: 'A' },
  { grade: '11', name: 'A' },
];
const personero = position('Personero', 'all', [candidate('Eva')]);

function election(change: Partial<ElectionDraft> = {}): ElectionDraft {
  return {
    title: 'Gobierno 2026',
    positions: [personero],
    courses,
    roll,
    checkIn: false,
    ...change,
  };
}

function imported(change: Partial<RollImport>, rollAfter = roll): RollImport {
  return {
    sent: rollAfter,
    skipped: [],
    total: rollAfter.length,
    warnings: [],
    rollIds: rollAfter.map((s) => s.id),
    ...change,
  };
}

const base: CheckInput = { election: election(), enabledStations: 2, rollImport: null };

describe('the look over the set-up before opening', () => {
  const cases: [string, Partial<CheckInput>, string[]][] = [
    ['a sound election gives no line', {}, []],
    [
      "the jury's check-in without juror or operator accounts",
      { election: election({ checkIn: true }), helperAccounts: 0 },
      [
        'La identificación por el jurado está activa, pero no hay cuentas de jurado ni de operador.',
      ],
    ],
    [
      "the jury's check-in without stations",
      { election: election({ checkIn: true }), enabledStations: 0, helperAccounts: 1 },
      [
        'No hay puestos de votación habilitados: solo este computador podrá votar.',
        'La identificación por el jurado está activa, pero no hay puestos habilitados.',
      ],
    ],
    [
      "the jury's check-in with accounts unknown and stations",
      { election: election({ checkIn: true }) },
      [],
    ],
    [
      'an election without a name says only that',
      { election: election({ title: '', positions: [], roll: [] }), enabledStations: 0 },
      ['La elección activa aún no tiene nombre.'],
    ],
    [
      'no positions and no roll',
      { election: election({ positions: [], roll: [] }) },
      ['La elección aún no tiene cargos.', 'Aún no hay estudiantes en la lista de votantes.'],
    ],
    [
      'a position without candidates, by grade or not, gets one line',
      {
        election: election({
          positions: [
            personero,
            position('Contralor', 'all', []),
            position('Representante', 'grade', []),
          ],
        }),
      },
      ['«Contralor» no tiene candidatos.', '«Representante» no tiene candidatos.'],
    ],
    [
      'a grade typed as a word, and a course the roll lacks',
      {
        election: election({
          positions: [
            position('Personero', 'all', [
              candidate('Carlos Pérez', 'Once'),
              candidate('Luz', '11', 'B'),
              candidate('Mar', '11', 'A'),
            ]),
          ],
        }),
      },
      [
        '«Carlos Pérez» (Personero) tiene el grado «Once», que no está en la lista de votantes.',
        '«Luz» (Personero) tiene el curso 11-B, que no está en la lista de votantes.',
      ],
    ],
    [
      'grades of the roll without a candidate in a position by grade, in reading order',
      {
        election: election({
          positions: [
            personero,
            position('Representante de grado', 'grade', [candidate('Ema', '7', 'A')]),
          ],
        }),
      },
      [
        'Los estudiantes de los grados 6 y 11 no verán «Representante de grado»; su voto contará en blanco para ese cargo.',
      ],
    ],
    [
      'a single missing grade reads in the singular',
      {
        election: election({
          roll: roll.slice(0, 3),
          positions: [
            position('Representante de grado', 'grade', [
              candidate('Ema', '11', 'A'),
              candidate('Leo', '7'),
            ]),
          ],
        }),
      },
      [
        '«Leo» (Representante de grado) tiene el grado «7», que no está en la lista de votantes.',
        'Los estudiantes de grado 6 no verán «Representante de grado»; su voto contará en blanco para ese cargo.',
      ],
    ],
    [
      'no station enabled besides this computer',
      { enabledStations: 0 },
      ['No hay puestos de votación habilitados: solo este computador podrá votar.'],
    ],
    ['stations not known yet say nothing', { enabledStations: null }, []],
    [
      'an import that left out repeated and nameless rows names them',
      {
        rollImport: imported({
          sent: [...roll, student(' 6', 'a', 'ANA ')],
          skipped: ['7, B'],
        }),
      },
      [
        'La última carga de votantes dejó fuera 2 filas (repetida: «6, a, ANA»; sin nombre: «7, B»).',
      ],
    ],
    [
      'rows the server dropped for reasons not seen here are counted, not named',
      { rollImport: imported({ sent: [...roll, student('6', 'A', 'Zoe')] }) },
      ['La última carga de votantes dejó fuera 1 fila.'],
    ],
    [
      'an import warning names the students of that course while the catalogue still lacks it',
      {
        election: election({ courses: courses.filter((c) => c.grade !== '6') }),
        rollImport: imported({ warnings: ['6 A', '6 B'] }),
      },
      ['6-A no está en «Grados y cursos»: Ana.', '6-B no está en «Grados y cursos»: Beto.'],
    ],
    [
      'a warning the catalogue has since answered is gone',
      { rollImport: imported({ warnings: ['6 A'] }) },
      [],
    ],
    [
      'the report of an import whose roll was replaced since says nothing',
      {
        rollImport: imported({ skipped: ['x'], warnings: ['6 A'] }, roll.slice(0, 2)),
        election: election({ courses: [] }),
      },
      [],
    ],
  ];

  it.each(cases)('%s', (_, change, expected) => {
    const lines = openCheckLines({ ...base, ...change });
    expect(lines.map((line) => line.text)).toEqual(expected);
  });

  it('sends each line to the tab that fixes it', () => {
    const lines = openCheckLines({
      election: election({
        positions: [position('Contralor', 'all', []), position('P', 'all', [candidate('X', '9')])],
      }),
      enabledStations: 0,
      rollImport: imported({ skipped: ['9'] }),
    });
    expect(lines.map((line) => line.target)).toEqual([
      'candidatos',
      'candidatos',
      'padron',
      'puestos',
    ]);
  });
});
