// The app's own confirmation: a modal card over the page, with the safe
// choice on the left and the primary action on the right. Escape and the
// left button answer no; focus starts on the safe choice and stays inside.
import {
  type KeyboardEvent,
  type ReactNode,
  useCallback,
  useEffect,
  useId,
  useRef,
  useState,
} from 'react';
import { createPortal } from 'react-dom';
import { Button, type ButtonVariant } from './components';

export interface ConfirmOptions {
  title: string;
  body?: ReactNode;
  cancel: string;
  /** Without it the dialog only tells, and its one button closes it. */
  confirm?: string;
  /** The look of the confirming button; primary unless said otherwise. */
  variant?: ButtonVariant;
}

interface DialogProps {
  options: ConfirmOptions;
  onAnswer: (yes: boolean) => void;
}

export function ConfirmDialog({ options, onAnswer }: DialogProps) {
  const titleId = useId();
  const bodyId = useId();
  const card = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    card.current?.querySelector('button')?.focus();
    return () => before?.focus?.();
  }, []);

  // Tab and Shift+Tab go round the dialog's buttons instead of the page.
  function onKeyDown(event: KeyboardEvent) {
    if (event.key === 'Escape') {
      event.preventDefault();
      onAnswer(false);
      return;
    }
    if (event.key !== 'Tab' || !card.current) return;
    const buttons = Array.from(card.current.querySelectorAll<HTMLElement>('button'));
    const first = buttons[0];
    const last = buttons[buttons.length - 1];
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  }

  return createPortal(
    <div className="dialog-layer" onKeyDown={onKeyDown}>
      <div
        ref={card}
        className="card dialog-card"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={options.body ? bodyId : undefined}
      >
        <h2 id={titleId} className="dialog-title">
          {options.title}
        </h2>
        {options.body && (
          <div id={bodyId} className="dialog-body">
            {options.body}
          </div>
        )}
        <div className="dialog-actions">
          <Button variant="ghost" onClick={() => onAnswer(false)}>
            {options.cancel}
          </Button>
          {options.confirm && (
            <Button variant={options.variant ?? 'primary'} onClick={() => onAnswer(true)}>
              {options.confirm}
            </Button>
          )}
        </div>
      </div>
    </div>,
    document.body,
  );
}

/**
 * A confirmation to render and a function that shows it and resolves to the
 * user's answer. Asking again while one is open answers the first with no.
 */
export function useConfirm(): [ReactNode, (options: ConfirmOptions) => Promise<boolean>] {
  const [open, setOpen] = useState<{
    options: ConfirmOptions;
    resolve: (yes: boolean) => void;
  } | null>(null);
  const pending = useRef<((yes: boolean) => void) | null>(null);

  useEffect(() => () => pending.current?.(false), []);

  const ask = useCallback((options: ConfirmOptions) => {
    pending.current?.(false);
    return new Promise<boolean>((resolve) => {
      pending.current = resolve;
      setOpen({ options, resolve });
    });
  }, []);

  const element = open && (
    <ConfirmDialog
      options={open.options}
      onAnswer={(yes) => {
        pending.current = null;
        setOpen(null);
        open.resolve(yes);
      }}
    />
  );
  return [element, ask];
}
