// Small shared building blocks: buttons, cards, fields and inputs.
import {
  type ButtonHTMLAttributes,
  type HTMLAttributes,
  type InputHTMLAttributes,
  type ReactNode,
  type SelectHTMLAttributes,
  createContext,
  forwardRef,
  useContext,
  useId,
} from 'react';

// The id of the control a Field labels; Input and Select take it by default.
const FieldControlId = createContext<string | undefined>(undefined);

export type ButtonVariant = 'primary' | 'accent' | 'danger' | 'ghost';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  /** Takes the whole width of its container. */
  full?: boolean;
  /** Bigger text and height, for the booth's main actions. */
  large?: boolean;
}

function classes(...names: (string | false | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}

export function Button({
  variant = 'primary',
  full,
  large,
  className,
  type = 'button',
  ...rest
}: ButtonProps) {
  return (
    <button
      type={type}
      className={classes(
        'btn',
        `btn-${variant}`,
        full && 'btn-full',
        large && 'btn-large',
        className,
      )}
      {...rest}
    />
  );
}

/** A button that reads as a link ("Olvidé mi clave"). */
export function LinkButton({
  className,
  type = 'button',
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement>) {
  return <button type={type} className={classes('btn-link', className)} {...rest} />;
}

export function Card({ className, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return <div className={classes('card', className)} {...rest} />;
}

/**
 * A caption in small muted text above its control. The caption is the
 * control's label: an Input, Select or PasswordField inside takes its id.
 */
export function Field({
  label,
  children,
  className,
}: {
  label: ReactNode;
  children: ReactNode;
  className?: string;
}) {
  const id = useId();
  return (
    <div className={classes('field', className)}>
      <label className="field-caption" htmlFor={id}>
        {label}
      </label>
      <FieldControlId.Provider value={id}>{children}</FieldControlId.Provider>
    </div>
  );
}

export const Input = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement>>(
  function Input({ className, id, ...rest }, ref) {
    const fieldId = useContext(FieldControlId);
    return <input ref={ref} id={id ?? fieldId} className={classes('input', className)} {...rest} />;
  },
);

export const Select = forwardRef<HTMLSelectElement, SelectHTMLAttributes<HTMLSelectElement>>(
  function Select({ className, id, ...rest }, ref) {
    const fieldId = useContext(FieldControlId);
    return (
      <select ref={ref} id={id ?? fieldId} className={classes('input', className)} {...rest} />
    );
  },
);

export interface ChoiceSelectProps extends Omit<
  SelectHTMLAttributes<HTMLSelectElement>,
  'children'
> {
  /** The text of the first, empty choice, which asks for one. */
  prompt: string;
  choices: readonly string[];
  /** How a choice reads; the choice itself when not given. */
  labelOf?: (choice: string) => string;
}

/** A Select of text choices, each its own value, after an empty prompt. */
export function ChoiceSelect({ prompt, choices, labelOf, ...rest }: ChoiceSelectProps) {
  return (
    <Select {...rest}>
      <option value="">{prompt}</option>
      {/* The index keeps the keys apart where two choices read the same. */}
      {choices.map((choice, i) => (
        <option key={`${i}-${choice}`} value={choice}>
          {labelOf ? labelOf(choice) : choice}
        </option>
      ))}
    </Select>
  );
}

/** The line for a form's messages, in the danger colour; nothing when empty. */
export function MessageLine({ text, className }: { text: string; className?: string }) {
  if (!text) return null;
  return (
    <p className={classes('msg-line', className)} role="alert">
      {text}
    </p>
  );
}

export function Spinner({ label }: { label?: string }) {
  return <div className="spinner" role="status" aria-label={label ?? 'Cargando'} />;
}

/** "Cargando…" centred in the muted colour, with an optional error under it. */
export function LoadingPage({ error = '' }: { error?: string }) {
  return (
    <main className="center-page">
      <p className="muted">Cargando…</p>
      <MessageLine text={error} />
    </main>
  );
}
