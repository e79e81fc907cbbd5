// Runs the page tests (extra arguments go to Vitest, e.g. --project unit),
// ends on each test file's wall time (file-times.mjs) and writes "passed
// failed" to $TOBREK_TEST_COUNTS (one line), so scripts/test can add them to
// its total. Exits non-zero when anything failed.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const dir = mkdtempSync(join(tmpdir(), 'tobrek-ui-tests-'));
const report = join(dir, 'vitest.json');
const fileTimes = join(dirname(fileURLToPath(import.meta.url)), 'file-times.mjs');
const run = spawnSync(
  'npx',
  ['--no-install', 'vitest', 'run', '--reporter=default', '--reporter=json', `--reporter=${fileTimes}`, `--outputFile.json=${report}`, ...process.argv.slice(2)],
  { stdio: 'inherit' },
);

let passed = 0;
let failed = 0;
try {
  const result = JSON.parse(readFileSync(report, 'utf8'));
  passed = result.numPassedTests ?? 0;
  failed = result.numFailedTests ?? 0;
} catch {
  // No report at all: the runner itself failed.
}
// A suite that fails to load counts no test of its own; still a failure.
if (run.status !== 0 && failed === 0) failed = 1;
rmSync(dir, { recursive: true, force: true });

if (process.env.TOBREK_TEST_COUNTS) writeFileSync(process.env.TOBREK_TEST_COUNTS, `${passed} ${failed}\n`);
process.exit(failed === 0 && run.status === 0 ? 0 : 1);
