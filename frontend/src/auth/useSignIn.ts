// The state of the sign-in screen: its mode, the fields, the message line and
// the requests that move from one mode to the next.
import { type FormEvent, useState } from 'react';
import { errorText, unreachableText } from '../api/client';
import { useStore } from '../store';
import { MIN_ADMIN_PASSWORD, passwordChangedText, shortPasswordText } from './texts';

export type SignInMode = 'create' | 'recovery' | 'login' | 'recover';

export function useSignIn(hasAdmin: boolean) {
  const [mode, setMode] = useState<SignInMode>(hasAdmin ? 'login' : 'create');
  const [user, setUser] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [recoveryCode, setRecoveryCode] = useState('');
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);

  // Runs one request of the form; a server that does not answer leaves the
  // mode as it was and says so in the message line.
  const submit = (action: () => Promise<void>) => async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    try {
      await action();
    } catch {
      setMessage(unreachableText);
    } finally {
      setBusy(false);
    }
  };

  const createAccount = submit(async () => {
    if (password.length < MIN_ADMIN_PASSWORD) return setMessage(shortPasswordText);
    const result = await useStore.getState().createAccount(user.trim(), password);
    if (!result.ok) return setMessage(errorText(result, 'No se pudo crear.'));
    setMessage('');
    setRecoveryCode(result.data?.recoveryCode ?? '');
    setPassword('');
    setMode('recovery');
  });

  const login = submit(async () => {
    const result = await useStore.getState().login(user.trim(), password);
    if (!result.ok) setMessage(errorText(result, 'Usuario o clave incorrectos.'));
  });

  const recover = submit(async () => {
    if (password.length < MIN_ADMIN_PASSWORD) return setMessage(shortPasswordText);
    const result = await useStore.getState().recover(code.trim(), password);
    if (!result.ok) return setMessage(errorText(result, 'Error.'));
    setMessage(passwordChangedText);
    setCode('');
    setPassword('');
    setMode('login');
  });

  const leaveRecoveryCode = () => {
    setRecoveryCode('');
    setMode('login');
  };

  const forgotPassword = () => {
    setMessage('');
    setMode('recover');
  };

  return {
    mode,
    user,
    setUser,
    password,
    setPassword,
    code,
    setCode,
    recoveryCode,
    message,
    busy,
    createAccount,
    login,
    recover,
    leaveRecoveryCode,
    forgotPassword,
  };
}
