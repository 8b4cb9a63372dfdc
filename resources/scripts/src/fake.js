// Sample content for a demonstration library: contacts, documents and the
// invoice objects whose PDFs are rendered when the library first opens. The
// records are change lines of the sync engine: kind names "contact" and
// "doc", keys under their travelling names, days as day numbers.
import { dayCount, fromDayCount } from './lib/days.js';

const CONTACTS = {
  de: ['Bürobedarf Sommer GmbH', 'Stadtwerke Nordheim', 'Café Lindenblatt', 'IT-Service Kramer', 'Druckerei Weiß & Söhne', 'Autohaus Brenner'],
  en: ['Northwind Office Supply', 'City Power & Light', 'The Corner Café', 'Bright IT Services', 'Quick Print Ltd.', 'Harbour Motors'],
};
const ITEMS = {
  de: ['Kopierpapier A4', 'Toner schwarz', 'Strom Abschlag', 'Bewirtung', 'Wartung Server', 'Visitenkarten', 'Inspektion'],
  en: ['Copy paper A4', 'Black toner', 'Electricity instalment', 'Business lunch', 'Server maintenance', 'Business cards', 'Car service'],
};

// Deterministic, so that a demo library looks the same every time.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

// Record ids as the sync engine writes them: 16 random bytes as base-32 text
// over its alphabet, most significant bit first, the last group padded with
// zero bits (26 characters).
const UID_ALPHABET = '0123456789abcdefghjkmnpqrtuvwxyz';
function uid(rnd) {
  let out = '';
  let buffer = 0;
  let bits = 0;
  for (let i = 0; i < 16; i++) {
    buffer = ((buffer << 8) | Math.floor(rnd() * 256)) & 0xffff;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += UID_ALPHABET[(buffer >> bits) & 31];
    }
  }
  if (bits > 0) out += UID_ALPHABET[(buffer << (5 - bits)) & 31];
  return out;
}

// Rate keys of the tax details as the record store writes them ("19", "8.1").
const rateKey = (rate) => String(Math.round(rate * 10000) / 10000);

const round2 = (v) => Math.round(v * 100) / 100;
const iso = (d) => `${d.year}-${String(d.month).padStart(2, '0')}-${String(d.day).padStart(2, '0')}`;

globalThis.swiftSyncCreateFakeContent = function (count, language, taxRates, currency) {
  const lang = language === 'de' ? 'de' : 'en';
  const n = Math.max(0, Math.min(Number.isFinite(count) ? Math.floor(count) : 0, 1000));
  const rates = (Array.isArray(taxRates) ? taxRates : []).filter((r) => typeof r === 'number' && r >= 0);
  const rateList = rates.length ? rates : [0];
  const code = typeof currency === 'string' && currency ? currency : 'EUR';
  const rnd = random(4711 + n);
  const items = [];
  const pdf = [];
  const contacts = CONTACTS[lang].map((name) => {
    const id = uid(rnd);
    // A contact's name is its title: "name" is a document's reference.
    items.push({ _type: 'contact', _id: id, title: name });
    return { id, name };
  });
  const today = dayCount(new Date().getFullYear(), new Date().getMonth() + 1, new Date().getDate());
  for (let i = 0; i < n; i++) {
    const contact = contacts[Math.floor(rnd() * contacts.length)];
    const rate = rateList[Math.floor(rnd() * rateList.length)];
    const quantity = 1 + Math.floor(rnd() * 4);
    const unitPrice = round2(5 + rnd() * 400);
    const net = round2(quantity * unitPrice);
    const tax = round2((net * rate) / 100);
    const gross = round2(net + tax);
    const day = today - Math.floor(rnd() * 365);
    const id = uid(rnd);
    const name = ITEMS[lang][Math.floor(rnd() * ITEMS[lang].length)];
    const number = `${lang === 'de' ? 'RE' : 'INV'}-${1000 + i}`;
    items.push({
      _type: 'doc', _id: id, title: `${contact.name} ${number}`, date: day, gross, tax,
      taxDetails: { [rateKey(rate)]: tax }, currency: code, contact: contact.id, confirmed: rnd() < 0.5,
    });
    pdf.push({
      id, kind: 'invoice', number, date: iso(fromDayCount(day)), seller: contact.name, currency: code,
      lines: [{ name, quantity, unitPrice, total: net }], net, taxes: [{ rate, amount: tax }], gross,
    });
  }
  return { items, pdf, language: lang, currency: code };
};
