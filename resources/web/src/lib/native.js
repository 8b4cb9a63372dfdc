// The page's one way to the program. The web view that shows the page puts
// a small host object, window.qzTransport, into the page before its scripts
// run: post() hands a command to the program, fetch() asks one of its
// "app-rest" routes and answers like the browser's fetch. The program calls
// window.qzAppInterface(name, value) for each event it sends.
const listeners = new Map();

window.qzAppInterface = (name, value) => {
  for (const listener of listeners.get(name) || []) {
    try {
      listener(value);
    } catch (error) {
      console.error(`event ${name} failed`, error);
    }
  }
};

function host() {
  const transport = window.qzTransport;
  if (!transport) throw new Error('The page is not shown by the program.');
  return transport;
}

export function onEvent(name, listener) {
  if (!listeners.has(name)) listeners.set(name, []);
  listeners.get(name).push(listener);
  return () => {
    const list = listeners.get(name) || [];
    const at = list.indexOf(listener);
    if (at >= 0) list.splice(at, 1);
  };
}

// A command with its payload as JSON text (the program decodes it with
// fixed keys), or without one.
export function sendCommand(name, payload) {
  const message = { name };
  if (payload !== undefined) message.value = JSON.stringify(payload);
  host().post(message);
}

export function restUrl(path, query = {}) {
  const search = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) {
    if (value !== undefined && value !== null) search.append(key, String(value));
  }
  const text = search.toString();
  return `app-rest://localhost${path}${text ? `?${text}` : ''}`;
}

export async function restJson(method, path, query = {}, body) {
  const init = { method };
  if (body !== undefined) init.body = typeof body === 'string' ? body : JSON.stringify(body);
  const response = await host().fetch(restUrl(path, query), init);
  if (!response.ok) {
    const text = await response.text();
    throw new Error(`${method} ${path}: ${response.status} ${text}`);
  }
  return response.json();
}
