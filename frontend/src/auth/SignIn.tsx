// The sign-in screen: first-run account, recovery code, sign-in and password
// recovery, one mode at a time beside the picture column.
import { useStore } from '../store';
import { Button, Field, LinkButton, MessageLine } from '../ui';
import { RecoveryCode } from './RecoveryCode';
import { RecoveryCodeInput } from './RecoveryCodeInput';
import { SecretField, UserField } from './SignInFields';
import { lostCodeNote } from './texts';
import { useSignIn } from './useSignIn';
import './auth.css';

export function SignIn() {
  const hasAdmin = useStore((s) => s.hasAdmin);
  const form = useSignIn(hasAdmin);
  const { mode, busy } = form;
  const userField = <UserField value={form.user} onChange={form.setUser} />;
  const password = { value: form.password, onChange: form.setPassword };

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
            <form onSubmit={form.createAccount}>
              <h2>Crea tu cuenta</h2>
              <p className="muted">
                Es la primera vez. Esta cuenta protege el panel para que solo tú lo manejes.
              </p>
              {userField}
              <SecretField {...password} autoComplete="new-password" />
              <Button type="submit" full disabled={busy}>
                Crear cuenta
              </Button>
            </form>
          )}
          {mode === 'recovery' && (
            <RecoveryCode code={form.recoveryCode} onDone={form.leaveRecoveryCode} />
          )}
          {mode === 'login' && (
            <form onSubmit={form.login}>
              <h2>Ingresar</h2>
              {userField}
              <SecretField {...password} autoComplete="current-password" />
              <Button type="submit" full disabled={busy}>
                Entrar
              </Button>
              <div className="signin-link">
                <LinkButton onClick={form.forgotPassword}>Olvidé mi clave</LinkButton>
              </div>
            </form>
          )}
          {mode === 'recover' && (
            <form onSubmit={form.recover}>
              <h2>Recuperar clave</h2>
              <Field label="Clave maestra">
                <RecoveryCodeInput value={form.code} onChange={form.setCode} />
              </Field>
              <SecretField
                {...password}
                autoComplete="new-password"
                label="Nueva clave"
                name="new-password"
                placeholder="Nueva clave"
              />
              <Button type="submit" full disabled={busy}>
                Cambiar clave
              </Button>
              <p className="muted small signin-note">{lostCodeNote}</p>
            </form>
          )}
          <MessageLine text={form.message} />
        </div>
      </main>
    </div>
  );
}
