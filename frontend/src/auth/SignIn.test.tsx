import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeServer } from '../test/fakeServer';
import { resetStore } from '../store';
import { Root } from './Root';

// The panel is not under test here; a stand-in keeps these tests about sign-in.
vi.mock('../panel/Panel', () => ({ Panel: () => <p>Panel de prueba</p> }));

beforeEach(() => resetStore());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

// jsdom has no copy command; the fallback path needs one to call.
function stubCopyCommand(works: boolean) {
  const execCommand = vi.fn(() => works);
  Object.defineProperty(document, 'execCommand', { value: execCommand, configurable: true });
  return execCommand;
}

describe('first run', () => {
  it('creates the administrator, shows the code once and moves on to sign-in', async () => {
    const server = installFakeServer({
      'GET /api/account': { body: { hasAdmin: false } },
      'POST /api/account': { body: { recoveryCode: 'K3PA-77QX-M2RD' } },
    });
    render(<Root />);
    expect(screen.getByText('Cargando…')).toBeTruthy();
    await screen.findByText('Crea tu cuenta');
    expect(screen.getByPlaceholderText('Tu clave').getAttribute('autocomplete')).toBe(
      'new-password',
    );

    type('Usuario', '  profe  ');
    type('Clave', '1234567');
    press('Crear cuenta');
    expect(await screen.findByText('La clave debe tener al menos 8 caracteres.')).toBeTruthy();
    expect(server.calls).toHaveLength(1);
    type('Clave', ' secreta ');
    press('Crear cuenta');
    expect(await screen.findByText('K3PA-77QX-M2RD')).toBeTruthy();
    expect(server.calls[1].body).toEqual({ user: 'profe', password: ' secreta ' });

    vi.stubGlobal('navigator', {
      clipboard: { writeText: () => Promise.reject(new Error('denied')) },
    });
    const copyCommand = stubCopyCommand(true);
    press('Copiar');
    expect(await screen.findByText('¡Copiado! Guárdalo en un lugar seguro.')).toBeTruthy();
    expect(copyCommand).toHaveBeenCalledWith('copy');
    expect(document.querySelector('textarea')).toBeNull();

    stubCopyCommand(false);
    press('Copiar');
    expect(await screen.findByText('No se pudo copiar; cópialo a mano.')).toBeTruthy();

    press('Ya lo guardé, continuar');
    expect(screen.getByText('Ingresar')).toBeTruthy();
    expect(screen.queryByText('K3PA-77QX-M2RD')).toBeNull();
    expect((screen.getByLabelText('Usuario') as HTMLInputElement).value).toBe('  profe  ');
    expect((screen.getByLabelText('Clave') as HTMLInputElement).value).toBe('');
  });

  it('shows the fixed text when the refusal carries no message', async () => {
    installFakeServer({
      'GET /api/account': { body: { hasAdmin: false } },
      'POST /api/account': { status: 500, raw: 'oops' },
    });
    render(<Root />);
    await screen.findByText('Crea tu cuenta');
    type('Clave', 'clave-segura');
    press('Crear cuenta');
    expect(await screen.findByText('No se pudo crear.')).toBeTruthy();
  });
});

describe('sign-in and recovery', () => {
  it('shows the server message on a refused sign-in and changes the password with the code', async () => {
    const server = installFakeServer({
      'GET /api/account': { body: { hasAdmin: true } },
      'GET /api/session': { status: 401, body: { error: 'sin sesión' } },
      'POST /api/login': { status: 401, body: { error: 'usuario o clave incorrectos' } },
      'POST /api/recover': { body: { status: 'ok' } },
    });
    render(<Root />);
    await screen.findByText('Ingresar');
    expect(screen.getByPlaceholderText('Tu clave').getAttribute('autocomplete')).toBe(
      'current-password',
    );
    type('Usuario', 'profe');
    type('Clave', 'mala');
    press('Entrar');
    expect(await screen.findByText('usuario o clave incorrectos')).toBeTruthy();

    press('Olvidé mi clave');
    expect(screen.queryByText('usuario o clave incorrectos')).toBeNull();
    expect(
      screen.getByText(
        /^¿Perdiste también la clave maestra\? Por seguridad no se recupera desde aquí\./,
      ),
    ).toBeTruthy();
    type('Clave maestra', ' K3PA-77QX-M2RD ');
    type('Nueva clave', 'corta');
    press('Cambiar clave');
    expect(await screen.findByText('La clave debe tener al menos 8 caracteres.')).toBeTruthy();
    expect(server.requests()).not.toContain('POST /api/recover');
    type('Nueva clave', ' nueva clave ');
    press('Cambiar clave');
    expect(await screen.findByText('Clave cambiada. Ingresa con la nueva.')).toBeTruthy();
    expect(screen.getByText('Ingresar')).toBeTruthy();
    expect(server.calls.at(-1)?.body).toEqual({
      code: 'K3PA-77QX-M2RD',
      newPassword: ' nueva clave ',
    });
    expect((screen.getByLabelText('Clave') as HTMLInputElement).value).toBe('');
  });

  it('the password button shows and hides the text', async () => {
    installFakeServer({ 'GET /api/account': { body: { hasAdmin: false } } });
    render(<Root />);
    await screen.findByText('Crea tu cuenta');
    const input = screen.getByLabelText('Clave') as HTMLInputElement;
    expect(input.type).toBe('password');
    press('Ver clave');
    expect(input.type).toBe('text');
    press('Ver clave');
    expect(input.type).toBe('password');
  });

  it('stays on "Cargando…" and says so when the program does not answer', async () => {
    installFakeServer({ '/api/account': 'unreachable' });
    render(<Root />);
    expect(await screen.findByText(/No hay conexión con Pelmora/)).toBeTruthy();
    expect(screen.getByText('Cargando…')).toBeTruthy();
  });
});
