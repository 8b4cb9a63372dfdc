// Bundles each script into one IIFE file and gzips it under the resource name
// the engine loads: dump01 (e-invoices), dump02 (features), dump03 (samples),
// qrcode (the payment code).
// Usage: node build.mjs <output folder>
import { build } from 'esbuild';
import { gzipSync } from 'node:zlib';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2] || join(here, 'dist');
mkdirSync(out, { recursive: true });

const entries = {
  dump01: 'src/einvoice.js',
  dump02: 'src/features.js',
  dump03: 'src/fake.js',
  qrcode: 'src/qrcode.js',
};

for (const [name, entry] of Object.entries(entries)) {
  const result = await build({
    entryPoints: [join(here, entry)],
    bundle: true,
    format: 'iife',
    platform: 'neutral',
    target: 'es2020',
    mainFields: ['module', 'main'],
    minify: true,
    legalComments: 'none',
    write: false,
    logLevel: 'warning',
  });
  const text = result.outputFiles[0].contents;
  // mtime 0 keeps the archive identical between builds of the same text.
  writeFileSync(join(out, `${name}.bin`), gzipSync(text, { level: 9 }));
}
