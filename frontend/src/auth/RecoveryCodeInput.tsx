import { useLayoutEffect, useRef } from 'react';
import { Input } from '../ui';
import { caretAfterFormat, formatRecoveryCode } from './recoveryCode';

/**
 * The "Clave maestra" field: formats the code as it is typed and keeps the
 * caret after the character just typed, wherever in the code that was.
 */
export function RecoveryCodeInput({
  value,
  onChange,
}: {
  value: string;
  onChange: (code: string) => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  const caret = useRef<number | null>(null);

  // React has written the formatted value by now (also when it equals the
  // last one, as for a typed dash); put the caret back.
  useLayoutEffect(() => {
    if (caret.current === null || document.activeElement !== input.current) return;
    input.current?.setSelectionRange(caret.current, caret.current);
    caret.current = null;
  });

  return (
    <Input
      ref={input}
      name="recovery-code"
      value={value}
      onChange={(e) => {
        const typed = e.currentTarget.value;
        caret.current = caretAfterFormat(typed, e.currentTarget.selectionStart ?? typed.length);
        onChange(formatRecoveryCode(typed));
      }}
      placeholder="XXXX-XXXX-XXXX"
      autoComplete="off"
      autoCapitalize="characters"
      spellCheck={false}
    />
  );
}
