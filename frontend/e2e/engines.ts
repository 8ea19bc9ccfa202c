// The three browser engines a school's devices run, each driven the way its
// own browser allows with Debian's packages: Chromium through Playwright,
// Firefox ESR through WebDriver BiDi (puppeteer-core), WebKitGTK's MiniBrowser
// through WebKitWebDriver (selenium-webdriver) on a virtual display. A test
// written against `EnginePage` runs unchanged in any of them. Every engine
// lives in a temporary folder of its own (profile, home, caches), and closing
// it ends every process it started and removes that folder, whatever state
// the test left it in.
import { type ChildProcess, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  type ElementHandle as PlaywrightElement,
  type Page as PlaywrightPage,
} from 'playwright-core';
import puppeteer, { type ElementHandle as PuppeteerElement, type Page } from 'puppeteer-core';
import { Builder, type WebDriver, type WebElement } from 'selenium-webdriver';
import { openBrowser } from './harness';

export type EngineName = 'chromium' | 'firefox' | 'webkit';

export interface EngineElement {
  click(): Promise<void>;
  /** Types into a text field as a keyboard would. */
  type(text: string): Promise<void>;
  /** Chooses the option of a select whose text is `label`. */
  selectOption(label: string): Promise<void>;
}

/**
 * A function that runs in the page: it is sent as its source, so it uses
 * nothing from around it; its argument and its result go as JSON.
 */
export type PageFunction<A, R> = (arg: A) => R;

export interface EnginePage {
  goto(url: string): Promise<void>;
  evaluate<A, R>(fn: PageFunction<A, R>, arg: A): Promise<R>;
  /** The element that `fn` returns in the page, or null. */
  element<A>(fn: PageFunction<A, Element | null>, arg: A): Promise<EngineElement | null>;
}

export interface Engine {
  name: EngineName;
  /** A new tab or window; all of them share the engine's cookies. */
  newPage(): Promise<EnginePage>;
  close(): Promise<void>;
}

const closeTimeoutMs = 10_000;

function withTimeout<T>(promise: Promise<T>, ms: number, what: string): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer after ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

/** Runs each step even when one fails, then throws the first failure. */
async function allSteps(steps: (() => Promise<unknown>)[]): Promise<void> {
  let first: unknown;
  for (const step of steps) {
    try {
      await step();
    } catch (error) {
      first ??= error;
    }
  }
  if (first !== undefined) throw first;
}

// A folder for one engine, with the home and caches the browser would
// otherwise write into the user's own.
function engineFolder(name: EngineName) {
  const dir = mkdtempSync(join(tmpdir(), `pelmora-${name}-`));
  liveFolders.add(dir);
  const home = join(dir, 'home');
  mkdirSync(home);
  const env = {
    ...process.env,
    HOME: home,
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    TMPDIR: dir,
  };
  const remove = () => {
    rmSync(dir, { recursive: true, force: true });
    liveFolders.delete(dir);
  };
  return { dir, env, remove };
}

// Should the test process end before an engine is closed (a hook that timed
// out, an interrupted run), what this file started goes with it. Firefox is
// seen to by puppeteer's own handlers.
const liveGroups = new Set<ChildProcess>();
const liveFolders = new Set<string>();
process.once('exit', () => {
  for (const child of liveGroups) {
    try {
      process.kill(-child.pid!, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  for (const dir of liveFolders) rmSync(dir, { recursive: true, force: true });
});

/** Spawns a process as the leader of a group of its own, which endGroup ends. */
function spawnGroup(command: string, args: string[], options: Parameters<typeof spawn>[2]) {
  const child = spawn(command, args, { ...options, detached: true });
  liveGroups.add(child);
  child.once('exit', () => liveGroups.delete(child));
  return child;
}

/** Ends a process group this file started: politely, then for sure. */
async function endGroup(child: ChildProcess): Promise<void> {
  if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise<void>((done) => child.once('exit', () => done()));
  const signal = (name: NodeJS.Signals) => {
    try {
      process.kill(-child.pid!, name);
    } catch {
      // already gone
    }
  };
  signal('SIGTERM');
  const timer = setTimeout(() => signal('SIGKILL'), 3000);
  await exited;
  clearTimeout(timer);
}

/**
 * Gives the page about to be driven the front, as the device a person holds
 * is: browsers run the timers of a page behind others late.
 */
function keepInFront<P>(activate: (page: P) => Promise<void>) {
  let front: P | undefined;
  return async (page: P) => {
    if (front !== page) await activate(page);
    front = page;
  };
}

/** `page`, each of its calls given the front first (see keepInFront). */
function inFront(toFront: () => Promise<void>, page: EnginePage): EnginePage {
  return {
    goto: async (url) => {
      await toFront();
      await page.goto(url);
    },
    evaluate: async (fn, arg) => {
      await toFront();
      return page.evaluate(fn, arg);
    },
    element: async (fn, arg) => {
      await toFront();
      return page.element(fn, arg);
    },
  };
}

/** What Playwright's and puppeteer's pages both answer, the same way. */
interface ScriptedPage<Handle> {
  goto(url: string): Promise<unknown>;
  evaluate(fn: any, arg: any): Promise<any>;
  evaluateHandle(fn: any, arg: any): Promise<{ asElement(): Handle | null }>;
}

function scriptedPage<Handle>(
  page: ScriptedPage<Handle>,
  wrap: (handle: Handle) => EngineElement,
): EnginePage {
  return {
    goto: async (url) => {
      await page.goto(url);
    },
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    element: async (fn, arg) => {
      const handle = (await page.evaluateHandle(fn, arg)).asElement();
      return handle ? wrap(handle) : null;
    },
  };
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

// ---- Chromium, through Playwright

function playwrightElement(handle: PlaywrightElement): EngineElement {
  return {
    click: () => handle.click(),
    type: (text) => handle.type(text),
    selectOption: async (label) => {
      await handle.selectOption({ label });
    },
  };
}

async function launchChromium(): Promise<Engine> {
  const browser = await openBrowser();
  const toFront = keepInFront((page: PlaywrightPage) => page.bringToFront());
  let first: PlaywrightPage | undefined = browser.page;
  return {
    name: 'chromium',
    newPage: async () => {
      const page = first ?? (await browser.context.newPage());
      first = undefined;
      return inFront(() => toFront(page), scriptedPage(page, playwrightElement));
    },
    close: () => browser.close(),
  };
}

// ---- Firefox ESR, through WebDriver BiDi

function puppeteerElement(handle: PuppeteerElement<Element>): EngineElement {
  return {
    click: () => handle.click(),
    type: (text) => handle.type(text),
    selectOption: async (label) => {
      const value = await handle.evaluate(
        (select, wanted) =>
          [...(select as HTMLSelectElement).options].find((o) => o.text === wanted)?.value ?? null,
        label,
      );
      if (value === null) throw new Error(`no option «${label}»`);
      await handle.select(value);
    },
  };
}

async function launchFirefox(): Promise<Engine> {
  const folder = engineFolder('firefox');
  const profile = join(folder.dir, 'profile');
  mkdirSync(profile);
  try {
    const browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: '/usr/bin/firefox-esr',
      headless: true,
      userDataDir: profile,
      env: { ...folder.env, MOZ_CRASHREPORTER_DISABLE: '1' },
      extraPrefsFirefox: {
        'intl.accept_languages': 'es-CO',
        // Nothing of the browser's own goes out: only the test's traffic, to loopback.
        'network.captive-portal-service.enabled': false,
        'network.connectivity-service.enabled': false,
        'browser.safebrowsing.update.enabled': false,
        'extensions.getAddons.cache.enabled': false,
      },
    });
    const process = browser.process();
    const toFront = keepInFront((page: Page) => page.bringToFront());
    let firstFree = true;
    return {
      name: 'firefox',
      newPage: async () => {
        // The tab Firefox opens with is the first page.
        const opening = firstFree ? (await browser.pages())[0] : undefined;
        firstFree = false;
        const page = opening ?? (await browser.newPage());
        return inFront(
          () => toFront(page),
          scriptedPage(page, (handle) => puppeteerElement(handle as PuppeteerElement<Element>)),
        );
      },
      close: () =>
        allSteps([
          () => withTimeout(browser.close(), closeTimeoutMs, 'closing Firefox'),
          async () => {
            if (process) await endGroup(process);
          },
          async () => folder.remove(),
        ]),
    };
  } catch (error) {
    folder.remove();
    throw error;
  }
}

// ---- WebKitGTK, through WebKitWebDriver on a virtual display

const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/** Starts Xvfb on the first free display and gives its number. */
function startDisplay(env: NodeJS.ProcessEnv): Promise<{ server: ChildProcess; display: string }> {
  const server = spawnGroup(
    'Xvfb',
    ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'],
    { env, stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
  );
  let errors = '';
  server.stderr!.on('data', (chunk: Buffer) => (errors += chunk.toString('utf8')));
  return new Promise((resolve, reject) => {
    let number = '';
    const timer = setTimeout(() => fail(new Error('Xvfb gave no display')), 10_000);
    const fail = (error: Error) => {
      clearTimeout(timer);
      void endGroup(server).then(() => reject(new Error(`${error.message}\n${errors}`)));
    };
    (server.stdio[3] as NodeJS.ReadableStream).on('data', (chunk: Buffer) => {
      number += chunk.toString('utf8');
      if (number.includes('\n')) {
        clearTimeout(timer);
        resolve({ server, display: `:${number.trim()}` });
      }
    });
    server.once('error', fail);
    server.once('exit', (code) => fail(new Error(`Xvfb ended with ${code}`)));
  });
}

async function waitForDriver(url: string, driver: ChildProcess): Promise<void> {
  const deadline = Date.now() + 10_000;
  for (;;) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended with ${driver.exitCode}`);
    try {
      if ((await fetch(`${url}/status`, { signal: AbortSignal.timeout(5000) })).ok) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
    await new Promise((r) => setTimeout(r, 100));
  }
}

function seleniumElement(driver: WebDriver, element: WebElement): EngineElement {
  return {
    click: () => element.click(),
    type: (text) => element.sendKeys(text),
    selectOption: async (label) => {
      const option = (await driver.executeScript(
        (select: HTMLSelectElement, wanted: string) =>
          [...select.options].find((o) => o.text === wanted) ?? null,
        element,
        label,
      )) as WebElement | null;
      if (!option) throw new Error(`no option «${label}»`);
      await option.click();
    },
  };
}

async function launchWebKit(): Promise<Engine> {
  const folder = engineFolder('webkit');
  const processes: ChildProcess[] = [];
  let driver: WebDriver | undefined;
  const close = () =>
    allSteps([
      async () => {
        if (driver) await withTimeout(driver.quit(), closeTimeoutMs, 'closing MiniBrowser');
      },
      ...processes.reverse().map((child) => () => endGroup(child)),
      async () => folder.remove(),
    ]);
  try {
    const { server, display } = await startDisplay(folder.env);
    processes.push(server);
    const port = await freePort();
    const webDriver = spawnGroup('/usr/bin/WebKitWebDriver', [`--port=${port}`], {
      env: { ...folder.env, DISPLAY: display },
      stdio: 'ignore',
    });
    processes.push(webDriver);
    const url = `http://127.0.0.1:${port}`;
    await waitForDriver(url, webDriver);
    driver = await new Builder()
      .usingServer(url)
      .withCapabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] },
      })
      .build();
    const session = driver;
    // WebDriver drives one window at a time: each call goes to its own first.
    const toFront = keepInFront((handle: string) => session.switchTo().window(handle));
    let firstFree = true;
    return {
      name: 'webkit',
      newPage: async () => {
        if (!firstFree) await session.switchTo().newWindow('window');
        firstFree = false;
        const handle = await session.getWindowHandle();
        await toFront(handle);
        return inFront(() => toFront(handle), {
          goto: (target) => session.get(target),
          evaluate: (fn, arg) => session.executeScript(fn as any, arg) as any,
          element: async (fn, arg) => {
            const found = (await session.executeScript(fn as any, arg)) as WebElement | null;
            return found ? seleniumElement(session, found) : null;
          },
        });
      },
      close,
    };
  } catch (error) {
    await close().catch(() => undefined);
    throw error;
  }
}

export function launchEngine(name: EngineName): Promise<Engine> {
  switch (name) {
    case 'chromium':
      return launchChromium();
    case 'firefox':
      return launchFirefox();
    case 'webkit':
      return launchWebKit();
  }
}
