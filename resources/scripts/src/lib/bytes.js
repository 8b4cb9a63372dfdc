// Byte helpers the bare engine lacks (no atob, TextDecoder or timers).
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const LOOKUP = (() => {
  const t = new Int16Array(256).fill(-1);
  for (let i = 0; i < ALPHABET.length; i++) t[ALPHABET.charCodeAt(i)] = i;
  return t;
})();

export function base64ToBytes(text) {
  const clean = text.replace(/=+$/, '');
  const out = new Uint8Array(Math.floor((clean.length * 3) / 4));
  let bits = 0, value = 0, o = 0;
  for (let i = 0; i < clean.length; i++) {
    const v = LOOKUP[clean.charCodeAt(i) & 0xff];
    if (v < 0) throw new Error('invalid base64');
    value = (value << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[o++] = (value >> bits) & 0xff;
    }
  }
  return out.subarray(0, o);
}

export function bytesToBase64(bytes) {
  let out = '';
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += ALPHABET[n >> 18] + ALPHABET[(n >> 12) & 63] + ALPHABET[(n >> 6) & 63] + ALPHABET[n & 63];
  }
  if (i < bytes.length) {
    const n = (bytes[i] << 16) | ((i + 1 < bytes.length ? bytes[i + 1] : 0) << 8);
    out += ALPHABET[n >> 18] + ALPHABET[(n >> 12) & 63];
    out += i + 1 < bytes.length ? ALPHABET[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

export function utf8Decode(bytes) {
  let out = '';
  let i = 0;
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) i = 3;
  const parts = [];
  while (i < bytes.length) {
    const b = bytes[i];
    let cp;
    if (b < 0x80) { cp = b; i += 1; }
    else if (b >= 0xc2 && b < 0xe0 && i + 1 < bytes.length) { cp = ((b & 0x1f) << 6) | (bytes[i + 1] & 0x3f); i += 2; }
    else if (b >= 0xe0 && b < 0xf0 && i + 2 < bytes.length) { cp = ((b & 0x0f) << 12) | ((bytes[i + 1] & 0x3f) << 6) | (bytes[i + 2] & 0x3f); i += 3; }
    else if (b >= 0xf0 && b < 0xf5 && i + 3 < bytes.length) {
      cp = ((b & 0x07) << 18) | ((bytes[i + 1] & 0x3f) << 12) | ((bytes[i + 2] & 0x3f) << 6) | (bytes[i + 3] & 0x3f); i += 4;
    } else { cp = 0xfffd; i += 1; }
    parts.push(String.fromCodePoint(cp));
    if (parts.length >= 8192) { out += parts.join(''); parts.length = 0; }
  }
  return out + parts.join('');
}

// Pulls a native data object's bytes in chunks.
export function readNativeData(obj, chunkSize = 1 << 20) {
  if (!obj || typeof obj.getChunk !== 'function' || typeof obj.size !== 'number') throw new Error('no data object');
  const out = new Uint8Array(obj.size);
  let offset = 0;
  while (offset < obj.size) {
    const chunk = obj.getChunk(offset, chunkSize);
    if (!chunk || typeof chunk.data !== 'string') throw new Error('chunk unavailable');
    const bytes = base64ToBytes(chunk.data);
    if (!bytes.length) break;
    out.set(bytes.subarray(0, Math.min(bytes.length, obj.size - offset)), offset);
    offset += bytes.length;
  }
  return out.subarray(0, offset);
}

export function installTimers() {
  // pdf-lib yields with setTimeout between batches; microtasks are the only
  // queue this engine drains, so the same ordering comes from them.
  if (typeof globalThis.setTimeout !== 'function') {
    globalThis.setTimeout = (fn, ...args) => { Promise.resolve().then(() => fn(...args)); return 0; };
    globalThis.clearTimeout = () => {};
  }
}
