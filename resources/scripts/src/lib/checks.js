// Check-digit rules for the identifiers a document proposes: a wrong digit
// means a misread or a different number, never the document's own.
// The country table comes from the native side, which checks IBANs with the
// same table: country code -> one class letter per character after the check
// digits (F digit, A letter or digit, U capital). Without it no IBAN passes.
let ibanCountries = {};
export function useIbanCountries(table) {
  if (table && typeof table === 'object') ibanCountries = table;
}

const CLASS = { F: /[0-9]/, A: /[0-9A-Za-z]/, U: /[A-Z]/ };

export function isValidIban(value) {
  if (typeof value !== 'string') return false;
  const e = value.replace(/[^A-Za-z0-9]/g, '').toUpperCase();
  if (!/^[A-Z]{2}[0-9]{2}[A-Z0-9]+$/.test(e)) return false;
  const layout = ibanCountries[e.slice(0, 2)];
  if (typeof layout !== 'string' || layout.length !== e.length - 4) return false;
  for (let i = 4; i < e.length; i++) if (!CLASS[layout[i - 4]]?.test(e[i])) return false;
  const moved = e.slice(4) + e.slice(0, 4);
  let r = 0;
  for (const ch of moved) {
    const v = ch >= 'A' ? ch.charCodeAt(0) - 55 : ch.charCodeAt(0) - 48;
    r = v >= 10 ? (r * 100 + v) % 97 : (r * 10 + v) % 97;
  }
  return r === 1;
}

// German VAT id: ISO 7064 MOD 11,10 over the eight digits after "DE".
export function isValidGermanVatId(digits) {
  if (!/^[0-9]{9}$/.test(digits) || digits[0] === '0') return false;
  let product = 10;
  for (let i = 0; i < 8; i++) {
    let sum = (Number(digits[i]) + product) % 10;
    if (sum === 0) sum = 10;
    product = (2 * sum) % 11;
  }
  let check = 11 - product;
  if (check === 10) check = 0;
  return check === Number(digits[8]);
}

// Returns the normalised VAT id, or null when its form or check digit fails.
export function normaliseVatId(raw) {
  const s = raw.toUpperCase().replace(/MWST|TVA|IVA/g, '').replace(/[^A-Z0-9]/g, '');
  let m;
  if ((m = /^DE([0-9]{9})$/.exec(s))) return isValidGermanVatId(m[1]) ? s : null;
  if (/^ATU[0-9]{8}$/.test(s)) return s;
  if (/^CHE[0-9]{9}$/.test(s)) return s;
  if (/^GB([0-9]{9}|[0-9]{12})$/.test(s)) return s;
  if (/^(FR[0-9A-Z]{2}[0-9]{9}|NL[0-9]{9}B[0-9]{2}|BE0[0-9]{9}|IT[0-9]{11}|ES[0-9A-Z][0-9]{7}[0-9A-Z]|LU[0-9]{8}|PL[0-9]{10}|DK[0-9]{8}|SE[0-9]{12}|CZ[0-9]{8,10})$/.test(s)) return s;
  return null;
}
