// The set-up the browser tests share: the real program and a Chromium, then
// for most of them the administrator signed in through the API and, when
// asked, an election.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import {
  type ApiClient,
  type Browser,
  type ElectionSetup,
  type Program,
  adminAccount,
  openBrowser,
  setUpElection,
  signedInAdmin,
  startProgram,
} from './harness';
import { type TestNetwork, canCreateNetwork, createTestNetwork } from './netns';

/** The program on its first run, before any account exists, and a browser. */
export interface FirstRun {
  program: Program;
  browser: Browser;
  stop(): Promise<void>;
}

export interface Rig extends FirstRun {
  /** An API caller signed in as the administrator. */
  admin: ApiClient;
}

export interface RigOptions {
  /** Created, filled and (unless `open: false`) opened before the tests. */
  election?: ElectionSetup;
  /** The Chromium to launch, such as the launcher inside a test network. */
  chromiumPath?: string;
}

/** Starts the program and a browser; whatever started is stopped on failure. */
export async function startFirstRun(chromiumPath?: string): Promise<FirstRun> {
  const program = await startProgram();
  try {
    const browser = await openBrowser(chromiumPath);
    const stop = async () => {
      await browser.close();
      await program.stop();
    };
    return { program, browser, stop };
  } catch (error) {
    await program.stop();
    throw error;
  }
}

/** A first run with the administrator created and, when asked, an election. */
export async function startRig(options: RigOptions = {}): Promise<Rig> {
  const firstRun = await startFirstRun(options.chromiumPath);
  try {
    const admin = await signedInAdmin(firstRun.program);
    if (options.election) await setUpElection(admin, options.election);
    return { ...firstRun, admin };
  } catch (error) {
    await firstRun.stop();
    throw error;
  }
}

/** A rig whose browser is a device of a test network, not this computer. */
export interface NetworkRig extends Rig {
  network: TestNetwork;
}

/** A rig with its browser inside a new test network; all of it goes on stop. */
export async function startRigOnNetwork(
  options: Omit<RigOptions, 'chromiumPath'> = {},
): Promise<NetworkRig> {
  const network = createTestNetwork();
  try {
    const rig = await startRig({ ...options, chromiumPath: network.chromiumPath });
    const stop = async () => {
      try {
        await rig.stop();
      } finally {
        network.remove();
      }
    };
    return { ...rig, network, stop };
  } catch (error) {
    network.remove();
    throw error;
  }
}

/**
 * Runs `start` before the file's tests, when `wanted` says so, and stops what
 * it started after them. The fields of what it returns can be read once the
 * tests run.
 */
function startedForFile<T extends { stop(): Promise<void> }>(
  start: () => Promise<T>,
  wanted: () => boolean = () => true,
): T {
  let started: T | undefined;
  beforeAll(async () => {
    if (wanted()) started = await start();
  });
  afterAll(async () => {
    await started?.stop();
  });
  return new Proxy({} as T, {
    get(_, field) {
      if (!started) throw new Error('the rig has not started');
      return Reflect.get(started, field);
    },
  });
}

/** A rig for the file's tests. */
export function useRig(options: RigOptions = {}): Rig {
  return startedForFile(() => startRig(options));
}

/**
 * A rig on a test network for the file's tests. Where no network can be made
 * (not root) nothing starts, and the tests skip with `canCreateNetwork`.
 */
export function useRigOnNetwork(options: Omit<RigOptions, 'chromiumPath'> = {}): NetworkRig {
  return startedForFile(() => startRigOnNetwork(options), canCreateNetwork);
}

/**
 * A browser on this computer beside the rig's, such as the teacher's panel
 * while the rig's browser is a device of a test network: opened when first
 * asked for, closed after the file's tests.
 */
export function useLocalBrowser(): () => Promise<Browser> {
  let browser: Browser | undefined;
  afterAll(async () => {
    await browser?.close();
  });
  return async () => (browser ??= await openBrowser());
}

/** A first run for the file's tests: the sign-in screen asks for the first account. */
export function useFirstRun(): FirstRun {
  return startedForFile(() => startFirstRun());
}

/** Signs in through the form (as the rig's administrator unless told) and waits for the panel's tabs. */
export async function signIn(
  page: Page,
  baseUrl: string,
  user = adminAccount.user,
  password = adminAccount.password,
) {
  await page.goto(baseUrl + '/');
  await page.getByLabel('Usuario').fill(user);
  await page.getByLabel('Clave', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Entrar' }).click();
  await page.getByRole('tablist').waitFor();
}

/** The panel's tab of that name. */
export const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true });

/** Follows the link that opens a page of its own (a report, the tarjetón) and gives that page. */
export async function openFromLink(page: Page, name: string): Promise<Page> {
  const [opened] = await Promise.all([
    page.context().waitForEvent('page'),
    page.getByRole('link', { name }).click(),
  ]);
  return opened;
}
