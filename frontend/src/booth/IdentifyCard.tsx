// Step 1: the student finds their own name by grade, course and name.
import { useMemo } from 'react';
import { courseText } from '../api/types';
import { Button, Card, ChoiceSelect, Field, MessageLine } from '../ui';
import { coursesOf, gradesOf, namesOf } from './derive';
import { ScreenHeading } from './focus';
import { ListenButton } from './ListenButton';
import type { BoothState } from './machine';
import { identifyReading } from './readAloud';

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
        <div className="booth-heading-row">
          <ScreenHeading className="booth-title">{state.ballot?.title}</ScreenHeading>
          <ListenButton texts={() => identifyReading(state)} />
        </div>
        <Field label="Grado">
          <ChoiceSelect
            prompt="Elige tu grado"
            choices={grades}
            value={grade}
            onChange={(e) => onGrade(e.target.value)}
          />
        </Field>
        <Field label="Curso">
          <ChoiceSelect
            prompt="Elige tu curso"
            choices={courses}
            labelOf={(choice) => courseText(grade, choice)}
            value={course}
            onChange={(e) => onCourse(e.target.value)}
            disabled={!grade}
          />
        </Field>
        <Field label="Tu nombre">
          <ChoiceSelect
            prompt={namePrompt}
            choices={names}
            value={name}
            onChange={(e) => onName(e.target.value)}
            disabled={!course}
          />
        </Field>
        <p className="muted small">¿No encuentras tu nombre? Pide ayuda al jurado.</p>
        <Button type="submit" full large disabled={!name}>
          Continuar
        </Button>
        <MessageLine text={state.error} />
      </form>
    </Card>
  );
}
