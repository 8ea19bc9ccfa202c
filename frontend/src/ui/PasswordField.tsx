import { type InputHTMLAttributes, useState } from 'react';
import { Input } from './components';
import { EyeIcon, EyeOffIcon } from './Icons';

export type PasswordFieldProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'type'>;

/** A password input with a button at its right end that shows or hides the text. */
export function PasswordField(props: PasswordFieldProps) {
  const [visible, setVisible] = useState(false);
  return (
    <span className="password">
      <Input {...props} type={visible ? 'text' : 'password'} />
      <button
        type="button"
        className="password-toggle"
        aria-label="Ver clave"
        aria-pressed={visible}
        onClick={() => setVisible((shown) => !shown)}
      >
        {visible ? <EyeOffIcon size={22} /> : <EyeIcon size={22} />}
      </button>
    </span>
  );
}
