// Runs the browser tests with node's test runner; fails, naming it, when
// chromium or playwright-core is missing.
import { existsSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const aqui = dirname(fileURLToPath(import.meta.url));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
if (!existsSync(chromium)) {
  console.log('chromium ausente em ' + chromium + ' (pacote chromium, que scripts/install-deps instala)');
  process.exit(1);
}
try {
  await import('playwright-core');
} catch (e) {
  console.log('playwright-core ausente (npm ci, que scripts/install-deps roda)');
  process.exit(1);
}
const arquivos = process.argv.slice(2).map((a) => join(aqui, a));
const r = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...arquivos], { stdio: 'inherit' });
process.exit(r.status === null ? 1 : r.status);
