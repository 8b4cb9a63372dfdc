// What the pages share: the program's environment and the records, read
// once and then kept current from the records that changed.
import { reactive } from 'vue';
import { onEvent, restJson, sendCommand } from './native.js';

export const state = reactive({
  env: null,
  device: null,
  records: new Map(),
  loaded: false,
  error: null,
});

let started = null;
let updating = null;

function mergeRecords(list) {
  for (const record of list) {
    if (!record || !record._id) continue;
    if (record._deleted) state.records.delete(record._id);
    else state.records.set(record._id, record);
  }
}

async function fetchUpdates() {
  // One request at a time: an announcement that comes while one runs is
  // answered by asking again once it is done.
  if (updating) {
    updating.again = true;
    return;
  }
  updating = { again: false };
  try {
    do {
      updating.again = false;
      mergeRecords(await restJson('GET', '/updates'));
    } while (updating.again);
  } catch (error) {
    state.error = String(error);
  } finally {
    updating = null;
  }
}

export function start(app) {
  if (started) return started;
  onEvent('ready', (info) => {
    state.device = info;
  });
  onEvent('updateEnv', (env) => {
    state.env = env;
  });
  onEvent('updatesAvailable', () => fetchUpdates());
  started = (async () => {
    try {
      state.env = await restJson('GET', '/env');
    } catch (error) {
      state.env = null;
    }
    try {
      mergeRecords(await restJson('GET', '/all'));
      state.loaded = true;
    } catch (error) {
      state.error = String(error);
    }
  })();
  // Saying ready is the page's first word: the program holds its events
  // back until then.
  sendCommand('ready', { version: 1, app });
  return started;
}

// The uids of a whole list the program announced by name and count, asked
// for a page at a time; null once the program announced another list (its
// own announcement follows).
export async function selectionItems(name) {
  const items = [];
  for (;;) {
    let page;
    try {
      page = await restJson('GET', '/selection', { selection: name, offset: items.length });
    } catch (error) {
      return null;
    }
    const got = Array.isArray(page?.items) ? page.items : [];
    for (const uid of got) items.push(uid);
    if (!got.length || items.length >= page.count) return items;
  }
}

export function localSettings() {
  for (const record of state.records.values()) {
    if (record._type === 'local' && record._id === state.device?.deviceId) return record;
  }
  for (const record of state.records.values()) if (record._type === 'local') return record;
  return null;
}
