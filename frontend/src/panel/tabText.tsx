// The text lines every tab of the panel shares: its heading and the message
// line under a form.
import type { ComponentType } from 'react';
import type { IconProps } from '../ui';
import { type Notice, withCapital } from './notice';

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
