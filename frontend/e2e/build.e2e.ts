// The built front end as the real program serves it to a real Chromium: the
// page skeleton, the hashed script and style sheet, the typeface and the
// sign-in picture. Also proves the browser suite's wiring end to end.
import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const binary = process.env.PELMORA_BINARY;

// Starts the program in `folder` with a stub browser launcher first on PATH;
// resolves to the panel URL of its banner.
function startProgram(folder: string): { program: ChildProcess; panelUrl: Promise<string> } {
  const bin = join(folder, 'bin');
  mkdirSync(bin);
  writeFileSync(join(bin, 'xdg-open'), '#!/bin/sh\necho "$1" >> "$(dirname "$0")/opened"\n');
  chmodSync(join(bin, 'xdg-open'), 0o755);
  const program = spawn(binary!, [], {
    cwd: folder,
    env: { ...process.env, PATH: `${bin}:${process.env.PATH}` },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const panelUrl = new Promise<string>((resolve, reject) => {
    let output = '';
    const collect = (chunk: Buffer) => {
      output += chunk.toString();
      const url = output.match(/http:\/\/localhost:\d+/);
      if (url) resolve(url[0]);
    };
    program.stdout!.on('data', collect);
    program.stderr!.on('data', collect);
    program.on('exit', (code) => reject(new Error(`exited (${code}) before serving:\n${output}`)));
  });
  return { program, panelUrl };
}

describe.skipIf(!binary)('the built front end', () => {
  let folder: string;
  let program: ChildProcess;
  let browser: Browser;
  let page: Page;
  let origin: string;

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), 'pelmora-e2e-'));
    const started = startProgram(folder);
    program = started.program;
    origin = await started.panelUrl;
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--user-data-dir=${join(folder, 'profile')}`,
      ],
    });
    page = await browser.newPage();
    await page.goto(origin);
  });

  afterAll(async () => {
    await browser?.close();
    program?.kill();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('serves the page skeleton with a hashed script and style sheet', async () => {
    const skeleton = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name="viewport"]')?.getAttribute('content'),
      title: document.title,
      scripts: [...document.querySelectorAll('script[type="module"]')].map((s) => s.getAttribute('src')),
      sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute('href')),
      root: document.querySelectorAll('body > div#root').length,
      styled: document.styleSheets.length,
    }));
    expect(skeleton).toMatchObject({
      lang: 'es',
      charset: 'UTF-8',
      viewport: 'width=device-width, initial-scale=1',
      title: 'Pelmora',
      root: 1,
    });
    const hashed = /^\/assets\/[\w-]+-[\w-]{8}\.(js|css)$/;
    expect(skeleton.scripts).toEqual([expect.stringMatching(hashed)]);
    expect(skeleton.sheets).toEqual([expect.stringMatching(hashed)]);
    expect(skeleton.styled).toBeGreaterThan(0);
  });

  it('serves the Lexend variable font at /lexend.woff2', async () => {
    const response = await page.request.get(`${origin}/lexend.woff2`);
    expect(response.status()).toBe(200);
    expect((await response.body()).subarray(0, 4).toString('latin1')).toBe('wOF2');
    const loaded = await page.evaluate(async () => {
      await document.fonts.load('700 16px Lexend');
      return document.fonts.check('700 16px Lexend');
    });
    expect(loaded).toBe(true);
  });

  it('serves the sign-in picture at /login-bg.jpg, 1400 by 933', async () => {
    const size = await page.evaluate(async () => {
      const image = new Image();
      image.src = '/login-bg.jpg';
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    });
    expect(size).toEqual([1400, 933]);
  });
});
