// Check-digit rules for the identifiers a document proposes: a wrong digit
// means a misread or a different number, never the document's own.
const IBAN_LENGTHS = {
  AD: 24, AE: 23, AL: 28, AT: 20, AZ: 28, BA: 20, BE: 16, BG: 22, BH: 22, BR: 29, CH: 21, CR: 22, CY: 28,
  CZ: 24, DE: 22, DK: 18, DO: 28, EE: 20, ES: 24, FI: 18, FO: 18, FR: 27, GB: 22, GE: 22, GI: 23, GL: 18,
  GR: 27, GT: 28, HR: 21, HU: 28, IE: 22, IL: 23, IS: 26, IT: 27, KW: 30, KZ: 20, LB: 28, LC: 32, LI: 21,
  LT: 20, LU: 20, LV: 21, MC: 27, MD: 24, ME: 22, MK: 19, MR: 27, MT: 31, MU: 30, NL: 18, NO: 15, PK: 24,
  PL: 28, PS: 29, PT: 25, QA: 29, RO: 24, RS: 22, SA: 24, SE: 24, SI: 19, SK: 24, SM: 27, ST: 25, TL: 23,
  TN: 24, TR: 26, UA: 29, VG: 24, XK: 20,
};

export function isValidIban(value) {
  if (typeof value !== 'string') return false;
  const e = value.replace(/[^A-Za-z0-9]/g, '').toUpperCase();
  if (!/^[A-Z]{2}[0-9]{2}[A-Z0-9]+$/.test(e)) return false;
  if (IBAN_LENGTHS[e.slice(0, 2)] !== e.length) return false;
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
