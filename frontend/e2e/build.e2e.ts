// The built front end as the real program serves it to a real Chromium: the
// page skeleton, the hashed script and style sheet, the typeface and the
// sign-in picture; and scripts that the oldest browsers of a school can run.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { oldestBrowsers } from '../vite.config';
import { type Browser, type Program, openBrowser, startProgram } from './harness';
import { checkScript, checkServedScripts } from './scriptLevel';

describe('the built front end', () => {
  let program: Program;
  let browser: Browser;

  beforeAll(async () => {
    program = await startProgram();
    browser = await openBrowser();
    await browser.page.goto(program.baseUrl);
  });

  afterAll(async () => {
    await browser?.close();
    await program?.stop();
  });

  it('serves the page skeleton with a hashed script and style sheet', async () => {
    const skeleton = await browser.page.evaluate(() => ({
      lang: document.documentElement.lang,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name="viewport"]')?.getAttribute('content'),
      title: document.title,
      scripts: [...document.querySelectorAll('script[type="module"]')].map((s) =>
        s.getAttribute('src'),
      ),
      sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) =>
        l.getAttribute('href'),
      ),
      roots: document.querySelectorAll('body > div#root').length,
      loadedSheets: document.styleSheets.length,
    }));
    expect(skeleton).toMatchObject({
      lang: 'es',
      charset: 'UTF-8',
      viewport: 'width=device-width, initial-scale=1',
      title: 'Pelmora',
      roots: 1,
    });
    const hashed = /^\/assets\/[\w-]+-[\w-]{8}\.(js|css)$/;
    expect(skeleton.scripts).toEqual([expect.stringMatching(hashed)]);
    expect(skeleton.sheets).toEqual([expect.stringMatching(hashed)]);
    expect(skeleton.loadedSheets).toBeGreaterThan(0);
  });

  it('serves the Lexend variable font at /lexend.woff2', async () => {
    const response = await fetch(`${program.baseUrl}/lexend.woff2`);
    expect(response.status).toBe(200);
    const bytes = Buffer.from(await response.arrayBuffer());
    expect(bytes.subarray(0, 4).toString('latin1')).toBe('wOF2');
    const faces = await browser.page.evaluate(async () =>
      (await document.fonts.load('700 16px Lexend')).map((face) => face.status),
    );
    expect(faces).toEqual(['loaded']);
  });

  it('serves the sign-in picture at /login-bg.jpg, 1400 by 933', async () => {
    const size = await browser.page.evaluate(async () => {
      const image = new Image();
      image.src = '/login-bg.jpg';
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    });
    expect(size).toEqual([1400, 933]);
  });
});

describe('the check of a script against the oldest browsers', () => {
  const findings = (code: string) => checkScript('s.js', code, oldestBrowsers).findings;

  it.each([
    ['a class field', 'class A { x = 1 }', /not ES2020/],
    ['a logical assignment (Firefox 79)', 'a ||= b', /not ES2020/],
    ['a numeric separator', 'let n = 1_000', /not ES2020/],
    ['a top-level await', 'await x', /not ES2020/],
    ['a lookbehind (Safari 16.4)', 'let r = /(?<=a)b/', /lookbehind.*Safari 16\.4/],
    ['a lookbehind built at run time', 'new RegExp(`(?<!a)b`)', /lookbehind/],
    ['Array.prototype.at', 'list.at(-1)', /at without a test.*Safari 15\.4, Chrome 92, Firefox 90/],
    ['Object.hasOwn', 'Object.hasOwn(o, k)', /Object\.hasOwn without/],
    [
      'Promise.any (Firefox 79)',
      'Promise.any(all)',
      /Promise\.any without a test for it first \(Firefox 79\)/,
    ],
    ['structuredClone', 'let c = structuredClone(x)', /structuredClone without/],
    ['requestIdleCallback (no Safari)', 'requestIdleCallback(work)', /not in Safari/],
    ['DataView.setBigUint64 (Safari 15)', 'view.setBigUint64(0, n)', /setBigUint64.*Safari 15/],
  ])('finds %s', (_, code, finding) => {
    expect(findings(code)).toEqual([expect.stringMatching(finding)]);
  });

  it.each([
    ['ES2020 syntax', 'import.meta.url; a?.b ?? c; 2n ** 64n; import(`./x.js`)'],
    ['a built-in all three have', 's.replaceAll(`a`, `b`); Promise.allSettled(all)'],
    ['a field that shares a method name', 'events.map((e) => e.at)'],
    ['a use after typeof', 'typeof structuredClone == `function` ? structuredClone(x) : copy(x)'],
    [
      'a use after a test kept in a variable',
      'const has = typeof Uint8Array.fromHex === `function`; has ? Uint8Array.fromHex(s) : parse(s)',
    ],
    ['a method tested before the call', 'view.setBigUint64 ? view.setBigUint64(0, n) : split(n)'],
  ])('allows %s', (_, code) => {
    expect(findings(code)).toEqual([]);
  });
});

describe('the booth and the jury page on the oldest browsers', () => {
  let program: Program;

  beforeAll(async () => {
    program = await startProgram();
  });

  afterAll(async () => {
    await program?.stop();
  });

  it('load only scripts that parse at ES2020 and test for every newer built-in', async () => {
    const served = await checkServedScripts(program.baseUrl, '/votar', oldestBrowsers);
    // The panel's chunk holds the jury's «Mesa»: it is reached on demand.
    expect(served.scripts).toContainEqual(expect.stringMatching(/^\/assets\/Panel-[\w-]+\.js$/));
    expect(served.findings).toEqual([]);
  });
});
