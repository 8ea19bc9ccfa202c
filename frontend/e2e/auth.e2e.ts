// First run, sign-in, sign-out and password recovery in a real Chromium
// against the real program.
import { describe, expect, it } from 'vitest';
import { useFirstRun } from './fixtures';
import { openBrowser, screenshot } from './harness';

const rig = useFirstRun();
/** The administrator's recovery code, as the first test saw it. */
let code = '';

describe('accounts in the browser', () => {
  it('creates the administrator, keeps the code, signs in and out, and recovers the password', async () => {
    const { page, context } = rig.browser;
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], {
      origin: rig.program.baseUrl,
    });
    const password = page.getByLabel('Clave', { exact: true });
    const signedIn = page.getByRole('button', { name: /Cerrar sesión/ });

    await page.goto(rig.program.baseUrl + '/');
    await page.getByRole('heading', { name: 'Crea tu cuenta' }).waitFor();
    await screenshot(page, 'signin-create');
    await page.getByLabel('Usuario').fill('  docente  ');
    await password.fill('primera clave');
    await page.getByRole('button', { name: 'Crear cuenta' }).click();

    await page.getByRole('heading', { name: 'Guarda tu clave maestra' }).waitFor();
    code = (await page.getByLabel('Clave maestra').textContent())?.trim() ?? '';
    expect(code).toMatch(/\w{4}/);
    await page.getByRole('button', { name: 'Copiar' }).click();
    await page.getByText('¡Copiado! Guárdalo en un lugar seguro.').waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(code);
    await screenshot(page, 'signin-recovery-code');

    await page.getByRole('button', { name: 'Ya lo guardé, continuar' }).click();
    await page.getByRole('heading', { name: 'Ingresar' }).waitFor();
    expect(await page.getByLabel('Usuario').inputValue()).toBe('  docente  ');
    await password.fill('primera clave');
    await page.getByRole('button', { name: 'Entrar' }).click();
    await signedIn.waitFor();

    await page.reload();
    await signedIn.waitFor();
    await screenshot(page, 'panel-after-reload');

    await signedIn.click();
    await page.getByRole('heading', { name: 'Ingresar' }).waitFor();
    await page.getByRole('button', { name: 'Olvidé mi clave' }).click();
    await page.getByRole('heading', { name: 'Recuperar clave' }).waitFor();
    await screenshot(page, 'signin-recover');
    await page.getByLabel('Clave maestra').fill(` ${code} `);
    await page.getByLabel('Nueva clave').fill('segunda clave');
    await page.getByRole('button', { name: 'Cambiar clave' }).click();
    await page.getByText('Clave cambiada. Ingresa con la nueva.').waitFor();
    await page.getByRole('heading', { name: 'Ingresar' }).waitFor();

    await page.getByLabel('Usuario').fill('docente');
    await password.fill('primera clave');
    await page.getByRole('button', { name: 'Entrar' }).click();
    await page.getByText('usuario o clave incorrectos').waitFor();
    await password.fill('segunda clave');
    await page.getByRole('button', { name: 'Entrar' }).click();
    await signedIn.waitFor();
  });

  it('takes the recovery code as typed: capitals, and the dashes put in', async () => {
    const { page } = rig.browser;
    await page.getByRole('button', { name: /Cerrar sesión/ }).click();
    await page.getByRole('button', { name: 'Olvidé mi clave' }).click();
    const field = page.getByLabel('Clave maestra');
    await field.pressSequentially(code.replace(/-/g, '').toLowerCase());
    expect(await field.inputValue()).toBe(code);
    // A slip in the middle is mended where it happened, the caret staying there.
    await field.press('ArrowLeft');
    await field.press('ArrowLeft');
    await field.press('Backspace');
    await field.press('x');
    const mended = code.slice(0, 11) + 'X' + code.slice(12);
    expect(await field.inputValue()).toBe(mended);
    await field.press('Backspace');
    await field.pressSequentially(code[11].toLowerCase());
    expect(await field.inputValue()).toBe(code);

    await page.getByLabel('Nueva clave').fill('tercera clave');
    await page.getByRole('button', { name: 'Cambiar clave' }).click();
    await page.getByText('Clave cambiada. Ingresa con la nueva.').waitFor();
    await page.getByLabel('Usuario').fill('docente');
    await page.getByLabel('Clave', { exact: true }).fill('tercera clave');
    await page.getByRole('button', { name: 'Entrar' }).click();
    await page
      .getByRole('button', { name: /Cerrar sesión/ })
      .first()
      .waitFor();
  });

  it('opens in sign-in mode on a later visit without a session', async () => {
    const other = await openBrowser();
    try {
      await other.page.goto(rig.program.baseUrl + '/cualquier/ruta');
      await other.page.getByRole('heading', { name: 'Ingresar' }).waitFor();
    } finally {
      await other.close();
    }
  });
});
