// Runs the browser tests, or reports them skipped (exit 77) on a computer
// without Chromium.
import { existsSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const chromium = process.env.TAVREL_CHROMIUM || '/usr/bin/chromium';
if (!existsSync(chromium)) {
  console.log(`skipped: no Chromium at ${chromium}`);
  process.exit(77);
}
const here = dirname(fileURLToPath(import.meta.url));
const result = spawnSync(process.execPath, ['--test', '--test-reporter=spec', join(here, 'browser.test.mjs')], { stdio: 'inherit' });
process.exit(result.status ?? 1);
