// The sign-in screen: first-run account, recovery code, sign-in and password
// recovery, one mode at a time beside the picture column.
import { type FormEvent, useState } from 'react';
import { errorText, unreachableText } from '../api/client';
import { useStore } from '../store';
import {
  Button,
  CopyIcon,
  Field,
  Input,
  LinkButton,
  MessageLine,
  PasswordField,
  PrinterIcon,
} from '../ui';
import { copyText } from './clipboard';
import { RecoveryCodeInput } from './RecoveryCodeInput';
import { copiedText, copyFailedText, lostCodeNote, passwordChangedText } from './texts';
import './auth.css';

export type SignInMode = 'create' | 'recovery' | 'login' | 'recover';

export function SignIn() {
  const hasAdmin = useStore((s) => s.hasAdmin);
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

  const userField = (
    <Field label="Usuario">
      <Input
        name="username"
        value={user}
        onChange={(e) => setUser(e.target.value)}
        placeholder="Tu usuario"
        autoComplete="username"
        autoCapitalize="none"
        spellCheck={false}
      />
    </Field>
  );

  // Every form sends one password: the current one, the first one or a new one.
  const passwordField = (
    autoComplete: 'current-password' | 'new-password',
    { label = 'Clave', name = 'password', placeholder = 'Tu clave' } = {},
  ) => (
    <Field label={label}>
      <PasswordField
        name={name}
        value={password}
        onChange={(e) => setPassword(e.target.value)}
        placeholder={placeholder}
        autoComplete={autoComplete}
      />
    </Field>
  );

  return (
    <div className="signin">
      <section className="signin-hero">
        <h1>Pelmora</h1>
        <p>
          Elecciones del gobierno escolar, en la red del colegio. Sin internet, con el voto secreto
          que exige la ley.
        </p>
      </section>
      <main className="signin-side">
        <div className="signin-form">
          {mode === 'create' && (
            <form onSubmit={createAccount}>
              <h2>Crea tu cuenta</h2>
              <p className="muted">
                Es la primera vez. Esta cuenta protege el panel para que solo tú lo manejes.
              </p>
              {userField}
              {passwordField('new-password')}
              <Button type="submit" full disabled={busy}>
                Crear cuenta
              </Button>
            </form>
          )}
          {mode === 'recovery' && <RecoveryCode code={recoveryCode} onDone={leaveRecoveryCode} />}
          {mode === 'login' && (
            <form onSubmit={login}>
              <h2>Ingresar</h2>
              {userField}
              {passwordField('current-password')}
              <Button type="submit" full disabled={busy}>
                Entrar
              </Button>
              <div className="signin-link">
                <LinkButton onClick={forgotPassword}>Olvidé mi clave</LinkButton>
              </div>
            </form>
          )}
          {mode === 'recover' && (
            <form onSubmit={recover}>
              <h2>Recuperar clave</h2>
              <Field label="Clave maestra">
                <RecoveryCodeInput value={code} onChange={setCode} />
              </Field>
              {passwordField('new-password', {
                label: 'Nueva clave',
                name: 'new-password',
                placeholder: 'Nueva clave',
              })}
              <Button type="submit" full disabled={busy}>
                Cambiar clave
              </Button>
              <p className="muted small signin-note">{lostCodeNote}</p>
            </form>
          )}
          <MessageLine text={message} />
        </div>
      </main>
    </div>
  );
}

/** The recovery code, shown once right after the account is created. */
function RecoveryCode({ code, onDone }: { code: string; onDone: () => void }) {
  const [outcome, setOutcome] = useState('');
  const copy = async () => setOutcome((await copyText(code)) ? copiedText : copyFailedText);
  return (
    <div>
      <h2>Guarda tu clave maestra</h2>
      <p className="muted">
        Si algún día olvidas tu clave, la recuperas con este código. Guárdalo, cópialo o imprímelo —
        no se vuelve a mostrar.
      </p>
      <pre className="recovery-code" aria-label="Clave maestra">
        {code}
      </pre>
      <div className="recovery-actions">
        <Button variant="ghost" onClick={() => void copy()}>
          <CopyIcon size={20} /> Copiar
        </Button>
        <Button variant="ghost" onClick={() => window.print()}>
          <PrinterIcon size={20} /> Imprimir
        </Button>
        <Button onClick={onDone}>Ya lo guardé, continuar</Button>
      </div>
      <p className="muted small recovery-outcome" aria-live="polite">
        {outcome}
      </p>
    </div>
  );
}
