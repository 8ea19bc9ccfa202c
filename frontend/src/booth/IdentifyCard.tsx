// Step 1: the student finds their own name by grade, course and name.
import { useMemo } from 'react';
import { Button, Card, Field, MessageLine, Select } from '../ui';
import { coursesOf, gradesOf, namesOf } from './derive';
import { useFocusOnMount } from './focus';
import type { BoothState } from './machine';

interface IdentifyCardProps {
  state: BoothState;
  onGrade: (grade: string) => void;
  onCourse: (course: string) => void;
  onName: (name: string) => void;
  onContinue: () => void;
}

export function IdentifyCard({ state, onGrade, onCourse, onName, onContinue }: IdentifyCardProps) {
  const { roll, grade, course, name } = state;
  const grades = useMemo(() => gradesOf(roll), [roll]);
  const courses = useMemo(() => coursesOf(roll, grade), [roll, grade]);
  const names = useMemo(() => namesOf(roll, grade, course), [roll, grade, course]);
  const heading = useFocusOnMount<HTMLHeadingElement>();
  // Before a course is chosen the list is empty for want of a course, not of voters.
  const namePrompt =
    course && names.length === 0 ? 'Todos ya votaron en este curso' : 'Elige tu nombre';

  return (
    <Card>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (name) onContinue();
        }}
      >
        <p className="booth-step muted small">
          <strong>Paso 1</strong> · Encuéntrate en la lista
        </p>
        <h1 ref={heading} tabIndex={-1} className="booth-title">
          {state.ballot?.title}
        </h1>
        <Field label="Grado">
          <Select value={grade} onChange={(e) => onGrade(e.target.value)}>
            <option value="">Elige tu grado</option>
            {grades.map((g) => (
              <option key={g} value={g}>
                {g}
              </option>
            ))}
          </Select>
        </Field>
        <Field label="Curso">
          <Select value={course} onChange={(e) => onCourse(e.target.value)} disabled={!grade}>
            <option value="">Elige tu curso</option>
            {courses.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </Select>
        </Field>
        <Field label="Tu nombre">
          <Select value={name} onChange={(e) => onName(e.target.value)} disabled={!course}>
            <option value="">{namePrompt}</option>
            {names.map((n, i) => (
              <option key={`${i}-${n}`} value={n}>
                {n}
              </option>
            ))}
          </Select>
        </Field>
        <Button type="submit" full large disabled={!name}>
          Continuar
        </Button>
        <MessageLine text={state.error} />
      </form>
    </Card>
  );
}
