// One course of «Grados y cursos» as an editable chip, "6-1", with its
// remove button.
import { memo, useState } from 'react';
import { type CourseDraft, chipText, parseChip } from '../courses';

/** A course with a key that survives edits of its text. */
export interface Chip extends CourseDraft {
  key: string;
}

interface ChipProps {
  chip: Chip;
  onEdit: (key: string, course: CourseDraft) => void;
  onRemove: (key: string) => void;
}

/** Keeps the text as typed, so editing is not fought by re-formatting. */
export const CourseChip = memo(function CourseChip({ chip, onEdit, onRemove }: ChipProps) {
  const [text, setText] = useState(() => chipText(chip));
  return (
    <span className="chip">
      <input
        className="chip-input"
        aria-label="Curso (grado-curso)"
        value={text}
        size={Math.max(3, text.length)}
        onChange={(e) => {
          setText(e.target.value);
          onEdit(chip.key, parseChip(e.target.value));
        }}
      />
      <button
        type="button"
        className="chip-remove"
        title="Quitar"
        aria-label={`Quitar ${text}`}
        onClick={() => onRemove(chip.key)}
      >
        ×
      </button>
    </span>
  );
});
