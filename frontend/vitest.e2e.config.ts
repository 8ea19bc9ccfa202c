import { defineConfig } from 'vitest/config';

// The browser suite: real binary (PELMORA_BINARY), real Chromium. Files run one
// at a time, since each starts its own program and browser on a shared machine.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 120_000,
    hookTimeout: 120_000,
    teardownTimeout: 30_000,
  },
});
