// Document values from rebuilt text lines: gross, net, tax with rates,
// document date, currency, IBAN and VAT id. Each value is chosen by the label
// it stands beside and checked against the others (net + tax = gross), so
// subtotals, carried-forward sums, cash given and change lose to the total.
import { amountsIn, datesIn, execNotAfter, round2, boxOf } from './text.js';
import { isValidIban, normaliseVatId } from './checks.js';

const has = (re) => (s) => re.test(s);

const GROSS_STRONG = has(/(?:summe|gesamt|total)\s+(?:inkl|incl|including|einschl)\b|offener\s+saldo|neuer\s+saldo|offener\s+betrag|outstanding\s+balance|balance\s+outstanding|total\s+outstanding|rechnungsbetrag|gesamtbetrag|endbetrag|zahlbetrag|zu zahlen|bruttobetrag|gutschriftsbetrag|gutschriftssumme|gutschriftsgesamtbetrag|gesamtgutschrift|erstattungsbetrag|gesamterstattung|gesamtsumme|total refund|refund total|amount credited|credit total|amount due|total due|balance due|grand total|total credit|invoice total|total amount|summe brutto|gesamt brutto|total\s+\(?incl/i);
const GROSS_WEAK = has(/\b(total|summe|gesamt|brutto|betrag|gutschrift)\b/i);
const GROSS_NOT = has(/zwischen|sub-?total|netto|\bnet\b|übertrag|carried|brought forward|previous|vorherig|zahlungseingang|bereits|erhalten|gegeben|rückgeld|wechselgeld|\bchange\b|\bcash\b|\bbar\b|tendered|kartenzahlung|card payment|\bvisa\b|mastercard|\bec\b|skonto|discount|rabatt|\bitems\b|einzelpreis|unit price|%\s*(ust|mwst|vat)|\b(ust|mwst|vat|tax|steuer)\b(?!.*\b(total|gesamt|brutto)\b)/i);
const NET_LABEL = has(/summe netto|nettobetrag|netto\s*summe|nettoumsatz|gesamt netto|net amount|net total|\bsubtotal\b|\bsub-total\b|zwischensumme netto|warenwert|^\s*net\b|\bnet\s+[£$€]|\bnetto\b|\b(?:exkl|excl|zzgl)\b\.?\s*(?:der\s+)?(?:u\.?st|mwst|vat|tax|steuer)|\bexcluding\s+(?:vat|tax)|\bohne\s+(?:u\.?st|mwst|steuer)|\bbefore\s+tax|\bvor\s+steuern?/i);
const NET_NOT = has(/brutto|inkl|incl|zwischensumme(?! netto)|übertrag|carried/i);
const TAX_LABEL = has(/\b(u\.?st\.?|mwst\.?|m\.?w\.?st\.?|vat|tax|steuer|umsatzsteuer|mehrwertsteuer|gst|tva|iva)\b/i);
const TAX_NOT = has(/ust-?id|vat\s*(reg|no|number|id)|steuernummer|steuer-?nr|tax\s*(id|no|number)|uid|ohne|keine|reverse|not\s+charged|no .*tax|\b(?:exkl|excl)\b|excluding|before\s+tax|vor\s+steuer|\bnet\s+of\b/i);
// A net label that names the amount after it, not a postfix of an amount
// before it ("auf 100,00 netto").
// Not after an amount ("100,00 netto").
const NET_BEFORE = /\b(?:netto|net)\b\s*[:=]?\s*(?:[€£$]|eur|gbp|chf|fr\.)?\s*$/gi;
const AFTER_AMOUNT = /\d[.,]\d\d\s?$/;
function endsWithNetLabel(text) {
  NET_BEFORE.lastIndex = 0;
  return execNotAfter(NET_BEFORE, text, AFTER_AMOUNT) !== null;
}
// A sum that includes the tax ("Summe inkl. USt", "Total incl. VAT",
// "Gesamtbetrag brutto") names the gross, whatever tax word it holds; a tax
// line says what the sum contains ("inkl. 19 % MwSt. 9,50", "darin USt").
const GROSS_INCLUDING = /\b(?:summe|gesamt\w*|total|endbetrag|rechnungsbetrag|betrag|amount|zu zahlen)\s*(?:[:.]\s*)?(?:inkl|incl|including|einschl|einschließlich|brutto|gross)\b/i;
const TAX_FIRST = has(/^\W*(?:[\w.]+\s+){0,2}(u\.?st|mwst|m\.?w\.?st|vat|tax|steuer|umsatzsteuer|mehrwertsteuer|gst|tva|iva)\b/i);
const RATE = /(\d{1,2}(?:[.,]\d{1,2})?)\s?%/g;

function ratesIn(text) {
  const out = [];
  RATE.lastIndex = 0;
  let m;
  while ((m = RATE.exec(text))) out.push(Number(m[1].replace(',', '.')));
  return out;
}

// Most finders below ask for a line's rates; they are worked out once a line.
function lineRates(line) {
  if (!line._rates) line._rates = ratesIn(line.text);
  return line._rates;
}

function near(a, b) {
  return Math.abs(a - b) < 0.005;
}

// Both the amount and the date finders want a line's dates; find them once.
function lineDates(line, preferMDY) {
  const key = preferMDY ? '_datesMDY' : '_dates';
  if (!line[key]) line[key] = datesIn(line.text, { preferMDY });
  return line[key];
}

// Amounts in a line that are not part of a date, a percent or a quantity.
function lineAmounts(line) {
  // Every finder asks for the same lines' amounts; work them out once.
  if (!line._amounts) {
    // Most lines hold no amount; their dates need not be looked for.
    const amounts = amountsIn(line.text);
    const dates = amounts.length ? lineDates(line, false) : [];
    line._amounts = dates.length ? amounts.filter((a) => !dates.some((d) => a.start < d.end && d.start < a.end)) : amounts;
  }
  return line._amounts;
}

function grossCandidates(lines) {
  const out = [];
  lines.forEach((line, index) => {
    const t = line.text;
    // The exclusions are the costliest pattern: tried only on a line that
    // names a total at all.
    const strong = GROSS_STRONG(t);
    if (!strong && !GROSS_WEAK(t)) return;
    if (!strong && GROSS_NOT(t)) return;
    const score = strong ? 3 : 2;
    const amounts = lineAmounts(line);
    if (!amounts.length) return;
    const a = amounts[amounts.length - 1];
    out.push({ value: Math.abs(a.value), score, index, line, amount: a });
  });
  return out;
}

function taxLines(lines) {
  const out = [];
  lines.forEach((line, index) => {
    const t = line.text;
    if (!TAX_LABEL(t) || TAX_NOT(t) || GROSS_INCLUDING.test(t)) return;
    // An item that mentions tax ("Quarterly VAT return 635.00") is no tax
    // line: those carry a rate or begin with the tax label.
    if (!/\d\s?%/.test(t) && !TAX_FIRST(t)) return;
    if (/netto|\bnet\b/i.test(t) && !/(ust|mwst|vat|tax)\b.*\d/i.test(t)) return;
    const amounts = lineAmounts(line);
    if (!amounts.length) return;
    // "MwSt 7% Netto 11,45": the net label stands right before the amount
    // and names it; the tax label only says which rate the net is for.
    if (endsWithNetLabel(t.slice(0, amounts[amounts.length - 1].start))) return;
    const rates = lineRates(line);
    out.push({ index, line, value: Math.abs(amounts[amounts.length - 1].value), rate: rates.length ? rates[rates.length - 1] : null, amounts });
  });
  return out;
}

// Receipt tax tables: "A 19% 8,27 1,57 9,84" (rate, net, tax, gross). A row
// whose net recognition garbled ("99.209") still gives its tax when the tax
// is the rate's share of a gross the receipt prints as its total.
function taxTableRows(lines, totals) {
  const out = [];
  for (const line of lines) {
    const rates = lineRates(line);
    if (rates.length !== 1) continue;
    const amounts = lineAmounts(line).map((a) => Math.abs(a.value));
    if (amounts.length >= 3) {
      const [n, t, g] = amounts.slice(-3);
      if (near(n + t, g) && near(round2(n * rates[0] / 100), t) || (near(n + t, g) && Math.abs(n * rates[0] / 100 - t) <= 0.02)) {
        out.push({ rate: rates[0], net: n, tax: t, gross: g });
        continue;
      }
    }
    if (amounts.length < 2 || rates[0] <= 0) continue;
    const [t, g] = amounts.slice(-2);
    if (t > 0 && t < g && totals.some((v) => near(v, g)) && Math.abs(g * rates[0] / (100 + rates[0]) - t) <= 0.01)
      out.push({ rate: rates[0], net: round2(g - t), tax: t, gross: g });
  }
  return out;
}

function netCandidates(lines) {
  const out = [];
  lines.forEach((line, index) => {
    const t = line.text;
    if (!NET_LABEL(t) || NET_NOT(t)) return;
    // "zzgl. 19 % USt. 19,00" adds the tax: it is the tax line, not the net.
    if (/\bzzgl\b/i.test(t) && /\d\s?%/.test(t) && !/\bnetto\b|summe|betrag|warenwert/i.test(t)) return;
    const amounts = lineAmounts(line);
    if (!amounts.length) return;
    out.push({ index, line, value: Math.abs(amounts[amounts.length - 1].value), perRate: /\d\s?%/.test(t) });
  });
  return out;
}

// VAT summaries laid out as rate, net and VAT per row ("19 % 100,00 19,00"):
// a row counts when its VAT is its net at its rate. A 0 % row ("0 % 20,00
// 0,00") adds its net to the total and nothing to the tax.
function vatSummaryRows(lines) {
  const out = [];
  for (const line of lines) {
    const rates = lineRates(line);
    if (rates.length !== 1 || rates[0] < 0) continue;
    const amounts = lineAmounts(line).map((a) => Math.abs(a.value));
    if (amounts.length < 2) continue;
    const [n, t] = amounts.slice(-2);
    const zero = rates[0] === 0 && t === 0 && n > 0;
    if (zero || (rates[0] > 0 && t > 0 && t < n && Math.abs(n * rates[0] / 100 - t) <= 0.02)) {
      out.push({ rate: rates[0], net: n, tax: t, gross: round2(n + t) });
    }
  }
  return out;
}

export function findAmounts(lines, taxRates) {
  const grossList = grossCandidates(lines);
  const taxList = taxLines(lines);
  const netList = netCandidates(lines);
  let table = taxTableRows(lines, grossList.map((g) => g.value));
  if (!table.length) {
    // Only a summary whose rows add up to a printed total settles the tax.
    const rows = vatSummaryRows(lines);
    const sum = round2(rows.reduce((s, r) => s + r.gross, 0));
    const distinct = new Set(rows.map((r) => r.rate)).size === rows.length;
    if (rows.length && distinct && grossList.some((g) => near(g.value, sum))) table = rows;
  }

  // Prefer the strongest label; among equals the later line (totals follow
  // subtotals), then the larger amount.
  grossList.sort((a, b) => b.score - a.score || b.index - a.index || b.value - a.value);
  let gross = grossList.length ? grossList[0].value : null;
  let grossAt = grossList.length ? grossList[0] : null;

  let taxes = [];
  if (table.length) {
    taxes = table.map((r) => [r.rate, r.tax]);
    const sum = round2(table.reduce((s, r) => s + r.gross, 0));
    if (gross === null || !near(sum, gross)) {
      const match = grossList.find((g) => near(g.value, sum));
      if (match || gross === null) { gross = sum; grossAt = match || null; }
    }
  } else {
    // One tax line per rate; the same rate printed twice (summary and
    // detail) counts once.
    // A tax is a share of the net: one larger than the rest of the total,
    // or (alone on the page) one no rate of the document gives on that
    // rest, is another amount beside a tax word ("VAT analysis  Net total
    // 4.218,00" with its decimal mark lost, a line amount read beside the
    // rate), not the tax.
    const pageRates = [...new Set([...lines.flatMap((l) => lineRates(l)), ...taxRates])].filter((r) => r > 0 && r < 100);
    const fitsARate = (v) => pageRates.some((r) => Math.abs((gross - v) * r / 100 - v) <= Math.max(0.03, (gross - v) * 0.0005));
    const plausible = taxList.filter((t) => gross === null || (t.value < gross && t.value <= gross - t.value));
    const oneRate = new Set(plausible.map((t) => t.rate ?? 'x' + t.index)).size === 1;
    const seen = new Map();
    for (const t of plausible) {
      if (gross !== null && oneRate && pageRates.length && !fitsARate(t.value)) continue;
      const key = t.rate === null ? 'x' + t.index : String(t.rate);
      if (!seen.has(key)) seen.set(key, t);
    }
    taxes = [...seen.values()].map((t) => [t.rate, t.value]);
  }
  let tax = taxes.length ? round2(taxes.reduce((s, t) => s + t[1], 0)) : null;

  // A summary row of a tax table (net, tax, gross without a rate) settles
  // net and tax when its gross is the total; a rate row misread by
  // recognition then gets what is left of the tax.
  let summary = null;
  if (gross !== null) {
    for (const line of lines) {
      if (lineRates(line).length) continue;
      const a = lineAmounts(line).map((x) => Math.abs(x.value));
      if (a.length < 3) continue;
      const [n, t, g] = a.slice(-3);
      if (near(g, gross) && near(n + t, g) && t > 0 && t < n) summary = { net: n, tax: t };
    }
  }
  if (summary && (tax === null || !near(tax, summary.tax))) {
    const rateRows = lines.map((l) => lineRates(l)).filter((r) => r.length === 1).map((r) => r[0]);
    const known = new Set(taxes.map((t) => t[0]));
    const missing = [...new Set(rateRows)].filter((r) => !known.has(r) && r > 0);
    const rest = round2(summary.tax - (tax ?? 0));
    if (missing.length === 1 && rest > 0) taxes = [...taxes, [missing[0], rest]];
    tax = summary.tax;
  }

  let net = null;
  const totals = netList.filter((n) => !n.perRate);
  const pick = (list) => {
    if (gross !== null && tax !== null) {
      const exact = list.find((n) => near(n.value + tax, gross));
      if (exact) return exact.value;
    }
    if (gross !== null) {
      const below = list.filter((n) => n.value <= gross);
      if (below.length) return below[below.length - 1].value;
    }
    return list.length ? list[list.length - 1].value : null;
  };
  net = summary ? summary.net : pick(totals.length ? totals : netList);

  if (gross !== null && tax !== null && net !== null && !near(net + tax, gross)) {
    // Trust the pair that agrees with a known rate.
    const r = taxes.length === 1 ? taxes[0][0] : null;
    if (r !== null && near(round2(net * r / 100), tax)) gross = round2(net + tax);
    else net = round2(gross - tax);
  }
  if (gross !== null && tax === null && net !== null && net <= gross) tax = round2(gross - net);
  if (gross !== null && net === null && tax !== null) net = round2(gross - tax);
  if (gross !== null && tax === null && net === null) {
    // No tax printed: small businesses and exports show none.
    net = gross;
    tax = 0;
  }
  if (gross === null && net !== null && tax !== null) gross = round2(net + tax);

  if (taxes.length && taxes.some((t) => t[0] === null)) {
    const known = taxRates.find((r) => net && near(round2(net * r / 100), tax));
    taxes = known !== undefined && taxes.length === 1 ? [[known, taxes[0][1]]] : taxes.filter((t) => t[0] !== null);
  }
  if (!taxes.length && tax !== null && net) {
    const rate = [...taxRates, 19, 7, 20, 8.1, 10, 5, 0].find((r) => near(round2(net * r / 100), tax));
    if (rate !== undefined) taxes = [[rate, tax]];
  }
  return { gross, net, tax, taxes, grossAt };
}

const DATE_STRONG = /rechnungsdatum|belegdatum|invoice date|date of issue|issue date|ausstellungsdatum|gutschriftsdatum|credit note date|\bdatum\b|\bdate\b/i;
const DATE_NOT = /liefer|leistung|delivery|service|due|fällig|zahlbar|bis zum|bis spätestens|payable|pay by|vom\b|from|auftrag|order|bestell|geburt|valid|gültig|zeitraum|period|eingang|tse|kundenseit|original/i;

// Numbers after these labels are references, phone numbers or accounts,
// whatever their digits look like.
const REFERENCE_LABEL = /(\bnr\.?|\bno\.?|nummer|number|#|\bref\.?|referenz|reference|\bid\b|\btel\.?|\btelefon|\bphone|\bfax|\bmobil\w*|\biban|\bbic|\bkonto|\baccount|\btse[-\w]*)\s*[:.]?\s*$/i;

// Header blocks print a line of labels over a line of values: the label of a
// value is the one above it, overlapping it across.
const LABEL_WORD = new RegExp(`${DATE_STRONG.source}|${DATE_NOT.source}|\\b(?:nr|no|nummer|number|ref|tel|telefon|phone|fax)\\b\\.?`, 'gi');
function labelAbove(lines, index, d) {
  const line = lines[index];
  const above = lines[index - 1];
  // A line of labels holds no numbers of its own.
  if (!above || above.page !== line.page || /\d/.test(above.text) || SIGNATURE_LINE.test(above.text)) return null;
  const box = boxOf(line, d.start, d.end);
  if (!box) return null;
  LABEL_WORD.lastIndex = 0;
  let m, best = null;
  const labels = [];
  while ((m = LABEL_WORD.exec(above.text))) labels.push(m);
  // The label is the one whose width the value shares most of: a value that
  // reaches under the next column's label still belongs to its own.
  let most = 0;
  for (const l of labels) {
    const b = boxOf(above, l.index, l.index + l[0].length);
    if (!b) continue;
    const shared = Math.min(b.x + Math.max(b.w, 1), box.x + box.w) - Math.max(b.x, box.x);
    if (shared > most) { most = shared; best = l[0]; }
  }
  return best;
}

// A date alone on its line (or after the place: "Berlin, 5. März 2024") is a
// letter's own date; one inside a sentence is what the letter talks about.
function standsAlone(line, d) {
  const rest = withoutMarks(line.text.slice(0, d.start) + ' ' + line.text.slice(d.end)).trim();
  return rest === '' || /^[\p{L} .-]{2,30},?\s*(den\s+)?$/u.test(rest);
}

// A scan reads the rules between cells, and dust, as lone marks (":" "|"
// "¦"); they are no text of the line.
function withoutMarks(text) {
  return text.replace(/(^|\s)[^\p{L}\p{N}\s€$£¥]{1,2}(?=\s|$)/gu, '$1');
}

// The label a date stands after: the text since the line's previous date,
// its last cell that holds a word. A bare "date" or "Datum" labels at the
// start of its cell, before a colon or right before the value; inside a
// sentence ("the completion date of the works, 5 February") it names some
// other day. The second day of a range ("01.01. bis 31.01.2024") keeps the
// label of the first.
const BARE_DATE = /(^|[^-\w])(?:date|datum)\b/gi;
const BARE_DATE_LABEL = /^\W*(?:date|datum)\b|\b(?:date|datum)\s*:|\b(?:date|datum)\W*$/i;
const DATE_COMPOUND = new RegExp(DATE_STRONG.source.replace('|\\bdatum\\b|\\bdate\\b', ''), 'i');
const RANGE = /^\W*(?:bis|to|until|till|and|und)?\W*$/i;
function labelBefore(line, dates, d, near) {
  const previous = dates.filter((o) => o.end <= d.start).pop();
  const from = Math.max(previous ? previous.end : 0, d.start - 40);
  const since = line.text.slice(from, d.start);
  if (previous && RANGE.test(since)) return near;
  const cells = since.split(/\s{3,}/).filter((c) => /\p{L}/u.test(c));
  const cell = cells.length ? cells[cells.length - 1] : '';
  if (DATE_COMPOUND.test(cell) || BARE_DATE_LABEL.test(cell)) return cell;
  BARE_DATE.lastIndex = 0;
  return cell.replace(BARE_DATE, '$1 ');
}

// "Ort, Datum ___ Unterschrift": the day a form is signed on, a field to
// fill in, names no date of the document; a scan that reads the blank as a
// stray ":" must not make it the label of a date on or under that line.
const SIGNATURE_LINE = /unterschrift|signature|\bsigned\b|unterzeichn|stempel/i;

export function findDate(lines, { preferMDY, creditNote }) {
  let best = null;
  lines.forEach((line, index) => {
    const dates = lineDates(line, Boolean(preferMDY));
    if (!dates.length) return;
    for (const d of dates) {
      const near = line.text.slice(Math.max(0, d.start - 40), d.start);
      if (REFERENCE_LABEL.test(near) || /[A-Za-z]$/.test(near)) continue;
      const before = labelBefore(line, dates, d, near);
      let score = 1;
      // Alone in its column (a wide gap before it): its label may stand above.
      const cell = withoutMarks(near.split(/\s{3,}/).pop());
      const labelled = DATE_STRONG.test(before) || DATE_NOT.test(before);
      const above = cell.trim() === '' && !labelled ? labelAbove(lines, index, d) : null;
      if (above) {
        if (/^(nr|no|nummer|number|ref|tel|telefon|phone|fax)\b/i.test(above)) continue;
        score = DATE_NOT.test(above) ? 0.2 : DATE_STRONG.test(above) ? 4 : 1;
      }
      if (DATE_STRONG.test(before)) score = 4;
      if (score === 1 && standsAlone(line, d)) score = 1.5;
      if (creditNote && /invoice date|rechnungsdatum|original/i.test(before)) score = 0.5;
      if (DATE_NOT.test(before)) score = Math.min(score, 0.2);
      if (SIGNATURE_LINE.test(line.text)) score = Math.min(score, 0.5);
      // A receipt prints its date beside the time of sale.
      if (/^\s*\d{1,2}:\d{2}/.test(line.text.slice(d.end))) score = Math.max(score, 3);
      const candidate = { ...d, score, index, line };
      if (!best || candidate.score > best.score) best = candidate;
    }
  });
  return best;
}

const OCR_DIGITS = { O: '0', S: '5', I: '1', L: '1', B: '8', Z: '2' };
// Three to eight groups after the check digits, written out as nested
// options: the engine leaves a counted repeat of a group to its slow
// interpreter, and the nesting keeps the repeat's longest-first order.
const IBAN_GROUP = String.raw`(?:[ \u00a0]?[A-Z0-9]{1,4})`;
const IBAN_RE = new RegExp(
  String.raw`\b([A-Z]{2}[0-9OSILBZ]{2}` + IBAN_GROUP.repeat(3) + `(?:${IBAN_GROUP}`.repeat(5) + ')?'.repeat(5) + String.raw`)\b`, 'g');

export function findIbans(lines) {
  const out = [];
  lines.forEach((line) => {
    IBAN_RE.lastIndex = 0;
    let m;
    while ((m = IBAN_RE.exec(line.text))) {
      // Groups may run into the next word; shorten until the checksum fits.
      const parts = m[1].split(/[ \u00a0]/);
      // An IBAN is printed in groups of four or in one piece.
      for (let n = parts.length; n >= 1; n--) {
        let candidate = parts.slice(0, n).join('');
        if (candidate.length < 15) break;
        if (!isValidIban(candidate)) {
          // Recognition confuses some letters with digits; the check digits
          // decide whether the digit reading is the printed IBAN. The check
          // digits are digits in every country; the account may hold letters
          // (a British bank code), so it is read as digits only when the
          // check digits alone do not fit.
          const asDigits = (t) => t.replace(/[OSILBZ]/g, (c) => OCR_DIGITS[c]);
          const checked = candidate.slice(0, 2) + asDigits(candidate.slice(2, 4)) + candidate.slice(4);
          const digits = candidate.slice(0, 2) + asDigits(candidate.slice(2));
          const fixed = [checked, digits].find((t) => t !== candidate && isValidIban(t));
          if (!fixed) continue;
          candidate = fixed;
        }
        const raw = parts.slice(0, n).join(' ');
        out.push({ value: candidate, line, start: m.index, end: m.index + raw.length });
        break;
      }
    }
  });
  return out;
}

// Document numbers: the label names the kind of document, then an optional
// "No."/"Nr."/"#", then the number itself (at least one digit in it). Labels
// naming the document win over bare "Nr." and till labels.
// Not inside a word ("Kassenbon").
const ID_AFTER = /[\p{L}.-]$/u;
const ID_RE = /(rechnungs?|gutschrifts?|invoice|credit\s+note|beleg|bon|receipt|trans(?:action)?|nr\.)(?:[- ]?(?:nr\.?|nummer|number|no\.?|#))?\s*[:.]?\s*([A-Z0-9][A-Z0-9\-\/.]*?\d[A-Z0-9\-\/]*)(?![\p{L}\d])/giu;
const STRONG_ID = /^(rechnung|gutschrift|invoice|credit)/i;
const DATE_LIKE = /^\d{1,4}[.\/-]\d{1,2}[.\/-]\d{1,4}$/;

export function findIdentifier(lines) {
  let best = null;
  for (const line of lines) {
    ID_RE.lastIndex = 0;
    let m;
    while ((m = execNotAfter(ID_RE, line.text, ID_AFTER))) {
      const value = m[2].replace(/[.\/-]+$/, '');
      if (DATE_LIKE.test(value) || value.length < 3) continue;
      const strong = STRONG_ID.test(m[1]);
      if (best && (best.strong || !strong)) continue;
      const start = m.index + m[0].lastIndexOf(m[2]);
      best = { value, line, start, end: start + value.length, strong };
    }
    if (best?.strong) break;
  }
  return best;
}

const VAT_RE = /\b(DE\s?[0-9OSILBZ]{3}\s?[0-9OSILBZ]{3}\s?[0-9OSILBZ]{3}|ATU\s?\d{8}|CHE[-\s]?\d{3}[.\s]?\d{3}[.\s]?\d{3}(?:\s?MWST)?|GB\s?\d{3}\s?\d{4}\s?\d{2}(?:\s?\d{3})?|FR\s?[0-9A-Z]{2}\s?\d{9}|NL\s?\d{9}B\d{2}|BE\s?0\d{9}|IT\s?\d{11}|ES\s?[0-9A-Z]\d{7}[0-9A-Z]|LU\s?\d{8})\b/g;
const BUYER = /customer|kunde|ihre|your|buyer|empfänger|client/i;

export function findVatIds(lines) {
  const out = [];
  lines.forEach((line) => {
    VAT_RE.lastIndex = 0;
    let m;
    while ((m = VAT_RE.exec(line.text))) {
      // Only the German form carries a check digit that can confirm a
      // reading of misrecognised digits.
      const raw = /^DE/.test(m[1]) ? 'DE' + m[1].slice(2).replace(/[OSILBZ]/g, (c) => OCR_DIGITS[c]) : m[1];
      const id = normaliseVatId(raw);
      if (!id) continue;
      const before = line.text.slice(Math.max(0, m.index - 30), m.index);
      out.push({ value: id, line, start: m.index, end: m.index + m[0].length, buyer: BUYER.test(before) });
    }
  });
  return out;
}

// The four currencies of most documents are counted wherever they appear;
// any other code or spelling of the table only beside an amount, where
// "ALL" or "TOP" cannot be a word of the text.
const COMMON = { '€': 'EUR', eur: 'EUR', euro: 'EUR', euros: 'EUR', chf: 'CHF', '£': 'GBP', gbp: 'GBP', '$': 'USD', usd: 'USD' };
// Candidate spellings: runs of Latin letters (with a trailing dot, "Fr.",
// "zł"), dollar forms ("US$", "$A") and single symbols. A table of hundreds of
// spellings as one pattern would cost more than the rest of the extraction.
const CURRENCY_TOKEN = /[A-Za-z]{1,3}\$|\$[A-Za-z]{1,2}(?![A-Za-z])|[A-Za-z\u00c0-\u024f]+\.?|[^\x00-\x7f]|\$/g;

// The table holds codes in capitals, read only as printed ("all" and "top"
// are words), and names and symbols lower-cased, read in any case.
function codeOf(known, token) {
  const lower = token.toLowerCase();
  return COMMON[lower] ?? (token !== lower ? known[token] : undefined) ?? known[lower];
}

// recognised: the text was read off a scan, where the pound sign often
// comes out as a dollar sign, but hardly ever the other way round.
export function findCurrency(text, table, { recognised = false } = {}) {
  const known = table && typeof table === 'object' ? table : {};
  const counts = new Map();
  CURRENCY_TOKEN.lastIndex = 0;
  let m;
  while ((m = CURRENCY_TOKEN.exec(text))) {
    let token = m[0];
    let code = codeOf(known, token);
    if (code === undefined && token.endsWith('.')) {
      token = token.slice(0, -1);
      code = codeOf(known, token);
    }
    if (typeof code !== 'string') continue;
    if (COMMON[token.toLowerCase()] === undefined) {
      const before = text.slice(Math.max(0, m.index - 2), m.index);
      const after = text.slice(m.index + m[0].length, m.index + m[0].length + 2);
      if (!/\d\s?$/.test(before) && !/^\s?[\d-]/.test(after)) continue;
    }
    counts.set(code, (counts.get(code) ?? 0) + 1);
  }
  if (recognised && counts.has('GBP') && counts.has('USD')) counts.delete('USD');
  let best = null;
  for (const [code, n] of counts) if (!best || n > counts.get(best)) best = code;
  // No fallback: the import applies the library currency itself, and a
  // letter without money has no currency to report.
  return best;
}

export { boxOf };
