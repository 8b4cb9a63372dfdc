// Builds the web application into the folder the program serves it from.
// Usage: node build.mjs <output folder>
import { build } from 'vite';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { writeFileSync } from 'node:fs';

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] || join(here, 'dist'));
await build({ root: here, configFile: join(here, 'vite.config.js'), build: { outDir: out, emptyOutDir: true } });
// The build's own mark that it finished, for the build system to depend on.
writeFileSync(join(out, '.built'), '');
