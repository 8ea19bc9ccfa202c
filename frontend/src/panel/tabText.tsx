// Pieces every tab of the panel shares.
import { memo, type ComponentType, type ReactNode } from 'react';
import type { IconProps } from '../ui';
import { type Notice, withCapital } from './notice';
import { barPercent } from './results';

export function SectionHeader({
  icon: Icon,
  title,
}: {
  icon: ComponentType<IconProps>;
  title: string;
}) {
  return (
    <header className="section-header">
      <span className="section-icon">
        <Icon size={22} />
      </span>
      <h1>{title}</h1>
    </header>
  );
}

/**
 * The small line after a form's main button: errors in the danger colour,
 * successes in the primary colour, other information muted; nothing when
 * empty.
 */
export function Note({ notice }: { notice: Notice }) {
  if (!notice.text) return null;
  return (
    <p
      className={`panel-note note-${notice.tone}`}
      role={notice.tone === 'error' ? 'alert' : 'status'}
    >
      {withCapital(notice.text)}
    </p>
  );
}

export function Muted({ children }: { children: ReactNode }) {
  return <p className="muted">{children}</p>;
}

interface BarRowProps {
  label: string;
  count: number;
  total: number;
}

/** Label, a bar filled to count / total, and the count. */
export const BarRow = memo(function BarRow({ label, count, total }: BarRowProps) {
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
      <b className="bar-count">{count}</b>
    </div>
  );
});
