// The two fields the sign-in forms share: the user name and a password.
import { Field, Input, PasswordField } from '../ui';

interface FieldProps {
  value: string;
  onChange: (value: string) => void;
}

export function UserField({ value, onChange }: FieldProps) {
  return (
    <Field label="Usuario">
      <Input
        name="username"
        value={value}
        onChange={(e) => onChange(e.target.value)}
        placeholder="Tu usuario"
        autoComplete="username"
        autoCapitalize="none"
        spellCheck={false}
      />
    </Field>
  );
}

interface SecretProps extends FieldProps {
  /** Every form sends one password: the current one, the first one or a new one. */
  autoComplete: 'current-password' | 'new-password';
  label?: string;
  name?: string;
  placeholder?: string;
}

export function SecretField({
  value,
  onChange,
  autoComplete,
  label = 'Clave',
  name = 'password',
  placeholder = 'Tu clave',
}: SecretProps) {
  return (
    <Field label={label}>
      <PasswordField
        name={name}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        placeholder={placeholder}
        autoComplete={autoComplete}
      />
    </Field>
  );
}
