// Serves the built web application on 127.0.0.1 with the answers a fixture
// library's program gave, and hands the page the host object the program's
// web view puts into it: commands are kept for the test to read, requests to
// "app-rest" routes are answered from the recording.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
};

function answerFor(recording, path, query) {
  switch (path) {
    case '/env':
      return recording.env;
    case '/all':
      return recording.records;
    case '/updates':
      return recording.pendingUpdates.splice(0);
    case '/selection': {
      // A whole list's uids as the program hands them out, a page at a time.
      const items = recording.selections?.[query.get('selection')];
      if (!items) return undefined;
      const offset = Number(query.get('offset') || 0);
      const limit = Number(query.get('limit') || recording.selectionPage || 5000);
      recording.selectionAsks = (recording.selectionAsks || 0) + 1;
      return { selection: query.get('selection'), count: items.length, offset, items: items.slice(offset, offset + limit) };
    }
    case '/history':
      return recording.history[query.get('id')] ?? { _id: query.get('id'), transactions: [] };
    default:
      return undefined;
  }
}

export async function startHarness(appFolder, recording) {
  const root = resolve(appFolder);
  recording.pendingUpdates = [];
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (request.method !== 'GET') {
      response.writeHead(405).end();
      return;
    }
    if (url.pathname.startsWith('/recorded/rest/')) {
      const answer = answerFor(recording, url.pathname.slice('/recorded/rest'.length), url.searchParams);
      if (answer === undefined) response.writeHead(404).end('Fail');
      else response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(answer));
      return;
    }
    const file = resolve(join(root, decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname)));
    if (file !== root && !file.startsWith(root + sep)) {
      response.writeHead(404).end();
      return;
    }
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file');
      response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
      response.end(await readFile(file));
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  return { server, origin: `http://127.0.0.1:${port}`, close: () => new Promise((done) => server.close(done)) };
}

// The host object, as an init script: it runs in the page before the
// application's own scripts, as the program's injected one does.
export function hostScript() {
  window.__commands = [];
  window.qzTransport = {
    post(message) {
      window.__commands.push({ name: message.name, value: message.value === undefined ? undefined : JSON.parse(message.value) });
    },
    async fetch(url, init = {}) {
      const parsed = new URL(url);
      if (parsed.protocol !== 'app-rest:') throw new TypeError('not a route');
      const path = parsed.pathname.replace(/^\/\/localhost/, '') || '/';
      return fetch(`/recorded/rest${path}${parsed.search}`, { method: init.method || 'GET' });
    },
  };
}
