// The set-up most browser tests share: the real program, a Chromium, the
// administrator signed in through the API and, when asked, an election.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import {
  type ApiClient,
  type Browser,
  type ElectionSetup,
  type Program,
  openBrowser,
  setUpElection,
  signedInAdmin,
  startProgram,
} from './harness';

export interface Rig {
  program: Program;
  browser: Browser;
  /** An API caller signed in as the administrator. */
  admin: ApiClient;
  stop(): Promise<void>;
}

export interface RigOptions {
  /** Created, filled and (unless `open: false`) opened before the tests. */
  election?: ElectionSetup;
  /** The Chromium to launch, such as the launcher inside a test network. */
  chromiumPath?: string;
}

/** Starts the program and a browser; whatever started is stopped on failure. */
export async function startRig(options: RigOptions = {}): Promise<Rig> {
  const program = await startProgram();
  let browser: Browser | undefined;
  const stop = async () => {
    await browser?.close();
    await program.stop();
  };
  try {
    browser = await openBrowser(options.chromiumPath);
    const admin = await signedInAdmin(program);
    if (options.election) await setUpElection(admin, options.election);
    return { program, browser, admin, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/**
 * Starts a rig before the file's tests and stops it after them. Its fields
 * can be read once the tests run.
 */
export function useRig(options: RigOptions = {}): Rig {
  let rig: Rig | undefined;
  beforeAll(async () => {
    rig = await startRig(options);
  });
  afterAll(async () => {
    await rig?.stop();
  });
  const started = () => {
    if (!rig) throw new Error('the rig has not started');
    return rig;
  };
  return {
    get program() {
      return started().program;
    },
    get browser() {
      return started().browser;
    },
    get admin() {
      return started().admin;
    },
    stop: () => started().stop(),
  };
}

/** Signs in through the form and waits for the panel's tabs. */
export async function signIn(page: Page, baseUrl: string, user: string, password: string) {
  await page.goto(baseUrl + '/');
  await page.getByLabel('Usuario').fill(user);
  await page.getByLabel('Clave', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Entrar' }).click();
  await page.getByRole('tablist').waitFor();
}
