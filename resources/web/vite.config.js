// The application is read from the program's resources through its own
// scheme, so every address in it is relative; the web engine of the
// program is Chromium 102, which the output must still run on.
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

export default defineConfig({
  base: './',
  plugins: [vue()],
  build: {
    outDir: process.env.TAVREL_WEB_OUT || 'dist',
    emptyOutDir: true,
    target: 'chrome100',
    modulePreload: false,
    assetsDir: 'assets',
    reportCompressedSize: false,
  },
  logLevel: 'warn',
});
