import { memo } from 'react';
import { barPercent } from './results';

interface BarRowProps {
  label: string;
  count: number;
  total: number;
  /** What the row prints after the bar; the count unless given. */
  shown?: string;
  /** A small line after the count, such as its booth and paper parts. */
  detail?: string;
}

/** Label, a bar filled to count / total, and the count. */
export const BarRow = memo(function BarRow({ label, count, total, shown, detail }: BarRowProps) {
  const percent = barPercent(count, total);
  return (
    <div className="bar-row">
      <span className="bar-label">{label}</span>
      <span
        className="bar-track"
        role="meter"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <span className="bar-fill" style={{ width: `${percent}%` }} />
      </span>
      <b className="bar-count">{shown ?? count}</b>
      {detail && <span className="bar-detail muted small">{detail}</span>}
    </div>
  );
});
