// Where the real program keeps its data when told: `--data-dir` with an
// empty name is the folder it was started in.
import { existsSync, mkdtempSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { startProgram } from './program';
import { invoke } from './screen';

describe('the data folder of the real program', () => {
  it('is the current folder for an empty --data-dir', async () => {
    const here = realpathSync(mkdtempSync(join(tmpdir(), 'tobrek-e2e-here-')));
    try {
      const program = await startProgram({ dataDir: '', cwd: here });
      try {
        const page = await program.open('');
        const info = await invoke<{ dataFolder: string }>(page, 'diag_info');
        expect(info.dataFolder).toBe(here);
        // Answered by the workspace thread once it has opened its file.
        expect(await invoke(page, 'ws_customers')).toEqual([]);
        expect(existsSync(join(here, 'tobrek-workspace.sqlite'))).toBe(true);
        await page.close();
      } finally {
        expect(await program.stop()).toBe(0);
      }
    } finally {
      rmSync(here, { recursive: true, force: true });
    }
  });
});
