import { useMemo, useState } from 'react';
import { type Course, courseText } from '../../api';
import { Button, ChoiceSelect, Field, Input, PlusIcon } from '../../ui';
import { catalogCourses, catalogGrades } from '../courses';

interface Props {
  courses: Course[];
  onAdd: (grade: string, course: string, name: string) => void;
  onInvalid: () => void;
}

/** Builds the roll one student at a time from the course catalogue. */
export function QuickAdd({ courses, onAdd, onInvalid }: Props) {
  const [grade, setGrade] = useState('');
  const [course, setCourse] = useState('');
  const [name, setName] = useState('');
  const grades = useMemo(() => catalogGrades(courses), [courses]);
  const names = useMemo(() => [...new Set(catalogCourses(courses, grade))], [courses, grade]);

  function add() {
    const trimmed = name.trim();
    if (!grade || !course || !trimmed) {
      onInvalid();
      return;
    }
    onAdd(grade, course, trimmed);
    setName(''); // grade and course stay for the next student
  }

  return (
    <div className="quick-add">
      <p className="mini-title">Agregar rápido (uno a uno)</p>
      <div className="quick-add-row">
        <Field label="Grado" className="quick-select">
          <ChoiceSelect
            prompt="Grado"
            choices={grades}
            value={grade}
            onChange={(e) => {
              setGrade(e.target.value);
              setCourse('');
            }}
          />
        </Field>
        <Field label="Curso" className="quick-select">
          <ChoiceSelect
            prompt="Curso"
            choices={names}
            labelOf={(name) => courseText(grade, name)}
            value={course}
            disabled={!grade}
            onChange={(e) => setCourse(e.target.value)}
          />
        </Field>
        <Field label="Nombre" className="quick-name">
          <Input
            value={name}
            placeholder="Nombre del estudiante"
            onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && add()}
          />
        </Field>
        <Button variant="ghost" className="quick-add-btn" onClick={add}>
          <PlusIcon size={18} />
          Agregar
        </Button>
      </div>
    </div>
  );
}
