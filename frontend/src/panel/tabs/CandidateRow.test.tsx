import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { CandidateRow } from './CandidateRow';

const catalogue: Record<string, string[]> = { '10': ['A', 'B'], '11': ['A'] };
const noop = () => undefined;

afterEach(cleanup);

describe('a candidate whose grade or course the catalogue lacks', () => {
  it.each([
    ['a grade typed as a word', 'Once', 'A', ['Grado de Eva']],
    ['a course of another grade', '11', 'B', ['Curso de Eva']],
    ['a grade and course from the catalogue', '10', 'B', []],
    ['no grade chosen yet', '', '', []],
  ])('%s', (_, grade, course, marked) => {
    render(
      <CandidateRow
        candidate={{ id: 'c1', name: 'Eva', grade, course, photo: '' }}
        grades={Object.keys(catalogue)}
        coursesOf={(g) => catalogue[g] ?? []}
        onChange={noop}
        onRemove={noop}
        onPickPhoto={noop}
      />,
    );
    // The stored value stays chosen, not silently replaced by the prompt.
    expect((screen.getByLabelText('Grado de Eva') as HTMLSelectElement).value).toBe(grade);
    expect((screen.getByLabelText('Curso de Eva') as HTMLSelectElement).value).toBe(course);
    const note = screen.queryByText('No está en «Grados y cursos»');
    const described = ['Grado de Eva', 'Curso de Eva'].filter(
      (label) => screen.getByLabelText(label).getAttribute('aria-describedby') === note?.id,
    );
    expect(described).toEqual(marked);
    expect(note !== null).toBe(marked.length > 0);
  });
});
