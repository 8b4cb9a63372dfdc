// Log through the host; only keys, counts and sizes, never document text or
// values (documents are bookkeeping records of real people).
const LEVEL = { error: 0x01, warning: 0x03, info: 0x1f, debug: 0x7f };

export function log(level, tag, message) {
  if (typeof globalThis.nativeLogInfo === 'function') {
    globalThis.nativeLogInfo(LEVEL[level] ?? LEVEL.info, tag, String(message));
  }
}

export function maskIban(iban) {
  if (typeof iban !== 'string' || iban.length < 8) return '****';
  return iban.slice(0, 4) + '****' + iban.slice(-2);
}
