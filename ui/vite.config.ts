import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { availableParallelism } from 'node:os';

// Browser tests spend most of their time waiting on Chromium and the program,
// and each file has its own program, data folders and browser: two files run
// side by side even on two cores, up to four on more (TOBREK_E2E_WORKERS
// sets the number).
const e2eWorkers = Number(process.env.TOBREK_E2E_WORKERS) || Math.min(4, Math.max(2, availableParallelism()));

// One script bundle, one stylesheet and the font files: the program embeds
// exactly these and pins the bundle by its hash in the page's policy.
export default defineConfig({
  plugins: [react()],
  build: {
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    sourcemap: false,
    // One bundle is the design (the program pins it by its hash), so its size
    // is no news on every build.
    chunkSizeWarningLimit: 4096,
  },
  test: {
    projects: [
      {
        extends: true,
        // A loaded CI machine can take seconds to render a first screen.
        test: { name: 'unit', environment: 'jsdom', include: ['src/**/*.test.{ts,tsx}'], testTimeout: 30_000 },
      },
      {
        extends: true,
        test: {
          name: 'e2e',
          environment: 'node',
          include: ['e2e/**/*.e2e.ts'],
          maxWorkers: e2eWorkers,
          // Its own number of workers needs a group of its own: run after
          // the unit tests when both are asked for (a plain `npm test`).
          sequence: { groupOrder: 1 },
          testTimeout: 60_000,
          hookTimeout: 120_000,
        },
      },
      {
        extends: true,
        test: {
          name: 'bench',
          environment: 'node',
          include: [],
          benchmark: { include: ['bench/**/*.bench.ts'] },
          hookTimeout: 120_000,
        },
      },
    ],
  },
});
