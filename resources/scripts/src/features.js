// Feature extraction: reads a found-content document (JSON text with word
// boxes) and proposes the document's values.
import { linesOfDocument, boxOf, datesIn, amountsIn } from './lib/text.js';
import { findAmounts, findDate, findIbans, findVatIds, findCurrency, findIdentifier } from './lib/extract.js';
import { log } from './lib/log.js';
import { useIbanCountries } from './lib/checks.js';

const TAG = 'features';

function parseJson(text) {
  try {
    const v = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch (e) {
    return null;
  }
}

function titleOf(lines) {
  for (const line of lines.slice(0, 8)) {
    const t = line.text.trim();
    if (t.length >= 3 && /[A-Za-zÄÖÜäöüß]{3}/.test(t)) return t.split(/\s{3,}/)[0];
  }
  return undefined;
}

function found(type, value, line, start, end) {
  const item = { type, value };
  const box = line ? boxOf(line, start, end) : null;
  if (box) item.box = box;
  return item;
}

// Recognised words carry the recogniser's confidence; the words of a text
// layer do not.
function recognised(doc) {
  const pages = Array.isArray(doc?.pages) ? doc.pages : [];
  return pages.some((p) => Array.isArray(p?.items) && p.items.length > 0 && p.items.every((i) => typeof i?.cf === 'number'));
}

function extract(doc, config) {
  const lines = linesOfDocument(doc);
  const text = lines.map((l) => l.text).join('\n');
  const taxRates = Array.isArray(config?.taxRates) ? config.taxRates.filter((r) => typeof r === 'number') : [];
  const ocr = recognised(doc);
  const currency = findCurrency(text, config?.currencies, { recognised: ocr });
  const preferMDY = config?.preferMDY === true || currency === 'USD';
  const creditNote = /credit note|gutschrift/i.test(text);

  const info = { ocr, found: [] };
  const title = titleOf(lines);
  if (title) info.title = title;
  if (currency) info.currency = currency;

  const amounts = findAmounts(lines, taxRates);
  if (amounts.gross !== null) {
    info.gross = amounts.gross;
    if (amounts.grossAt) info.found.push(found('amount', amounts.gross, amounts.grossAt.line, amounts.grossAt.amount.start, amounts.grossAt.amount.end));
  }
  if (amounts.net !== null) info.net = amounts.net;
  if (amounts.tax !== null) info.tax = amounts.tax;
  if (amounts.taxes.length === 1) info.taxRate = amounts.taxes[0][0];
  if (amounts.taxes.length) info.taxes = amounts.taxes;

  const date = findDate(lines, { preferMDY, creditNote });
  if (date) {
    info.date = date.days;
    info.found.push(found('day', date.days, date.line, date.start, date.end));
  }

  const ibans = findIbans(lines);
  if (ibans.length) {
    info.iban = ibans[0].value;
    for (const i of ibans) info.found.push(found('iban', i.value, i.line, i.start, i.end));
  }
  const id = findIdentifier(lines);
  if (id) info.found.push(found('identifier', id.value, id.line, id.start, id.end));

  const vatIds = findVatIds(lines);
  const own = vatIds.filter((v) => !v.buyer);
  if (own.length) info.vatid = own[own.length - 1].value;
  for (const v of own) info.found.push(found('vatid', v.value, v.line, v.start, v.end));
  return info;
}

globalThis.swiftParseFeatures = function (json, config) {
  const doc = parseJson(json);
  if (!doc) {
    log('warning', TAG, 'swiftParseFeatures: unreadable document');
    return { success: false };
  }
  useIbanCountries(config?.ibanCountries);
  const info = extract(doc, config || {});
  log('debug', TAG, `swiftParseFeatures: ${Object.keys(info).length} keys, ${info.found.length} found`);
  return { success: true, info };
};

// Values with their places on one page, for the value highlights. Boxes go
// back in the page's own space (origin at the lower left, y up).
globalThis.swiftParseFound = function (json, config) {
  const doc = parseJson(json);
  if (!doc) return { success: false };
  const preferMDY = config?.preferMDY === true;
  useIbanCountries(config?.ibanCountries);
  const lines = linesOfDocument(doc);
  const height = doc.pages?.[0]?.size?.h;
  const flip = (box) => (box && typeof height === 'number' ? { x: box.x, y: height - box.y - box.h, w: box.w, h: box.h } : box);
  const out = [];
  for (const line of lines) {
    for (const d of datesIn(line.text, { preferMDY })) out.push(found('day', d.days, line, d.start, d.end));
    for (const a of amountsIn(line.text)) out.push(found('amount', a.value, line, a.start, a.end));
  }
  for (const i of findIbans(lines)) out.push(found('iban', i.value, i.line, i.start, i.end));
  for (const v of findVatIds(lines)) out.push(found('vatid', v.value, v.line, v.start, v.end));
  const id = findIdentifier(lines);
  if (id) out.push(found('identifier', id.value, id.line, id.start, id.end));
  for (const f of out) f.box = flip(f.box);
  return { success: true, info: { found: out.filter((f) => f.box) } };
};

// Exposed for the native tests and tools that evaluate one text.
globalThis.tavrelExtractFromText = function (text, config) {
  useIbanCountries(config?.ibanCountries);
  return extract({ text }, config || {});
};
