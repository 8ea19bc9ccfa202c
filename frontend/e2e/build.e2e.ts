// The built front end as the real program serves it to a real Chromium: the
// page skeleton, the hashed script and style sheet, the typeface and the
// sign-in picture.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type Browser, type Program, openBrowser, startProgram } from './harness';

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
