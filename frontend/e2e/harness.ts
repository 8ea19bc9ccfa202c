// Starts the real program in a fresh folder and a real Chromium against it,
// and cleans both up. Test traffic goes to loopback only.
import { type ChildProcess, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { type BrowserContext, type Page, chromium } from 'playwright-core';

const startTimeoutMs = 20_000;
export const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Screenshots are test artefacts, kept outside the tracked sources. */
export const artifactsDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../artifacts');

export interface ApiResult<T = any> {
  ok: boolean;
  status: number;
  data: T | null;
}

/** A Node-side API caller that keeps the session cookie like a browser does. */
export class ApiClient {
  private cookie = '';

  constructor(readonly baseUrl: string) {}

  async call<T = any>(method: string, path: string, body?: unknown): Promise<ApiResult<T>> {
    const headers: Record<string, string> = {};
    if (this.cookie) headers.cookie = this.cookie;
    if (method !== 'GET') headers['content-type'] = 'application/json';
    const response = await fetch(this.baseUrl + path, {
      method,
      headers,
      body: method === 'GET' ? undefined : JSON.stringify(body ?? {}),
    });
    const session = response.headers
      .getSetCookie()
      .map((c) => /^sesion=([^;]*)/.exec(c)?.[1])
      .find((v) => v !== undefined);
    if (session !== undefined) this.cookie = session ? `sesion=${session}` : '';
    const text = await response.text();
    let data: T | null = null;
    try {
      data = JSON.parse(text);
    } catch {
      data = null;
    }
    return { ok: response.ok, status: response.status, data };
  }

  get<T = any>(path: string) {
    return this.call<T>('GET', path);
  }
  post<T = any>(path: string, body?: unknown) {
    return this.call<T>('POST', path, body);
  }

  /** Like `post`, but a failing answer fails the test with the server's text. */
  async must<T = any>(method: string, path: string, body?: unknown): Promise<T> {
    const result = await this.call<T>(method, path, body);
    if (!result.ok)
      throw new Error(`${method} ${path} → ${result.status} ${JSON.stringify(result.data)}`);
    return result.data as T;
  }
}

export interface Program {
  baseUrl: string;
  port: number;
  /** The program's working folder, where pelmora.db lives. */
  dir: string;
  /** A fresh API caller without a session. */
  api(): ApiClient;
  /** URLs the program asked the system to open in a browser. */
  openedUrls(): string[];
  stop(): Promise<void>;
}

function binaryPath(): string {
  const binary = process.env.PELMORA_BINARY;
  if (!binary) throw new Error('PELMORA_BINARY must name the built pelmora program');
  return resolve(binary);
}

// The program opens the panel with xdg-open; the stub only records the URL.
function writeOpenerStub(dir: string): string {
  const bin = join(dir, 'bin');
  mkdirSync(bin);
  const stub = join(bin, 'xdg-open');
  writeFileSync(stub, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(dir, 'opened.txt')}'\n`);
  chmodSync(stub, 0o755);
  return bin;
}

function waitForPort(child: ChildProcess, stderr: () => string): Promise<number> {
  return new Promise((resolvePort, reject) => {
    let out = '';
    const timer = setTimeout(
      () => fail(new Error(`no banner after ${startTimeoutMs} ms:\n${out}${stderr()}`)),
      startTimeoutMs,
    );
    const fail = (error: Error) => {
      clearTimeout(timer);
      reject(error);
    };
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString('utf8');
      const match = /http:\/\/localhost:(\d+)/.exec(out);
      if (match) {
        clearTimeout(timer);
        resolvePort(Number(match[1]));
      }
    });
    child.once('exit', (code) =>
      fail(new Error(`the program ended with ${code}:\n${out}${stderr()}`)),
    );
    child.once('error', fail);
  });
}

// The banner comes before the listener opens: wait until the API answers.
async function waitUntilServing(baseUrl: string): Promise<void> {
  const deadline = Date.now() + startTimeoutMs;
  for (;;) {
    try {
      await fetch(`${baseUrl}/api/account`, { signal: AbortSignal.timeout(5000) });
      return;
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

function stopChild(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const force = setTimeout(() => child.kill('SIGKILL'), 3000);
    child.once('exit', () => {
      clearTimeout(force);
      done();
    });
    child.kill('SIGTERM');
  });
}

/** Starts the program in a fresh temporary folder and waits until it serves. */
export async function startProgram(): Promise<Program> {
  const binary = binaryPath();
  const dir = mkdtempSync(join(tmpdir(), 'pelmora-e2e-'));
  const bin = writeOpenerStub(dir);
  const child = spawn(binary, [], {
    cwd: dir,
    env: { ...process.env, PATH: `${bin}:${process.env.PATH ?? ''}` },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr!.on('data', (chunk: Buffer) => (stderr += chunk.toString('utf8')));
  const cleanUp = async () => {
    await stopChild(child);
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    const port = await waitForPort(child, () => stderr);
    const baseUrl = `http://127.0.0.1:${port}`;
    await waitUntilServing(baseUrl);
    return {
      baseUrl,
      port,
      dir,
      api: () => new ApiClient(baseUrl),
      openedUrls: () => {
        try {
          return readFileSync(join(dir, 'opened.txt'), 'utf8').split('\n').filter(Boolean);
        } catch {
          return [];
        }
      },
      stop: cleanUp,
    };
  } catch (error) {
    await cleanUp();
    throw error;
  }
}

export interface Browser {
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

/**
 * Debian's Chromium, headless, with a profile of its own that is removed on
 * close. `executablePath` may name a launcher that wraps it (see netns.ts).
 */
export async function openBrowser(executablePath = '/usr/bin/chromium'): Promise<Browser> {
  const profile = mkdtempSync(join(tmpdir(), 'pelmora-chromium-'));
  try {
    const context = await chromium.launchPersistentContext(profile, {
      executablePath,
      headless: true,
      args: chromiumArgs,
      viewport: { width: 1280, height: 800 },
      locale: 'es-CO',
    });
    const page = context.pages()[0] ?? (await context.newPage());
    return {
      context,
      page,
      close: async () => {
        await context.close();
        rmSync(profile, { recursive: true, force: true });
      },
    };
  } catch (error) {
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
}

export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(artifactsDir, { recursive: true });
  await page.screenshot({ path: join(artifactsDir, `${name}.png`), fullPage: true });
}

/** The page as it prints on Letter paper, beside the screenshots. */
export async function printout(page: Page, name: string): Promise<void> {
  mkdirSync(artifactsDir, { recursive: true });
  await page.pdf({ path: join(artifactsDir, `${name}.pdf`), format: 'Letter' });
}

/** The administrator that `signedInAdmin` creates unless told otherwise. */
export const adminAccount = { user: 'docente', password: 'clave-segura' };

/** Creates the administrator and returns a caller signed in as it. */
export async function signedInAdmin(
  program: Program,
  user = adminAccount.user,
  password = adminAccount.password,
): Promise<ApiClient> {
  const api = program.api();
  await api.must('POST', '/api/account', { user, password });
  await api.must('POST', '/api/login', { user, password });
  return api;
}

export interface ElectionSetup {
  title: string;
  positions: unknown[];
  courses?: { grade: string; name: string }[];
  students: { grade: string; course: string; name: string }[];
  /** The jury's check-in at «Mesa» before each student votes. */
  checkIn?: boolean;
  open?: boolean;
}

/** Creates, fills and (by default) opens an election through the API. */
export async function setUpElection(api: ApiClient, setup: ElectionSetup): Promise<void> {
  const { title, positions, checkIn } = setup;
  await api.must('POST', '/api/elections', {});
  await api.must('POST', '/api/election', { title, positions, checkIn });
  if (setup.courses) await api.must('POST', '/api/courses', { courses: setup.courses });
  await api.must('POST', '/api/roll', { students: setup.students });
  if (setup.open ?? true) await api.must('POST', '/api/open', { open: true });
}
