import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { defineConfig, type Plugin } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The Lexend variable font (latin subset, weights 300 to 700), served from the
// site root as "/lexend.woff2" so that the style sheet can name it by a fixed
// path. Taken from the installed package at every build, never committed.
const LEXEND_PUBLIC_NAME = 'lexend.woff2';
const LEXEND_SOURCE = '@fontsource-variable/lexend/files/lexend-latin-wght-normal.woff2';

function lexendFont(): Plugin {
  const readFont = () => readFileSync(createRequire(import.meta.url).resolve(LEXEND_SOURCE));
  return {
    name: 'pelmora-lexend-font',
    configureServer(server) {
      server.middlewares.use(`/${LEXEND_PUBLIC_NAME}`, (_request, response) => {
        response.setHeader('Content-Type', 'font/woff2');
        response.end(readFont());
      });
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: LEXEND_PUBLIC_NAME, source: readFont() });
    },
  };
}

// The oldest browsers the booth and the jury's page run on: iPads on iPadOS 14,
// classroom computers with Chrome 87 or Firefox ESR 78. The build lowers newer
// syntax for them, and e2e/build.e2e.ts checks the built scripts against them.
export const oldestBrowsers = { safari: 14, chrome: 87, firefox: 78 };

// `npm run dev` serves the front end with hot reload and sends API calls to a
// running program (by default the first port it tries).
const apiTarget = process.env.PELMORA_URL ?? 'http://localhost:8080';

export default defineConfig({
  plugins: [react(), lexendFont()],
  // The roll file's worker is a module of its own, loaded only on an import.
  worker: { format: 'es' },
  build: {
    target: ['es2020', ...Object.entries(oldestBrowsers).map(([name, version]) => name + version)],
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
  },
  server: {
    proxy: { '/api': apiTarget },
  },
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    passWithNoTests: true,
  },
});
