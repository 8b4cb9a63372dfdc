import { dayCount, isRealDate } from './days.js';

// The slope of recognised lines: the median rise per unit of run between
// neighbouring words of one line. Level pages give 0; a photo held at a slant
// lifts the amount at the far end of a line off its label's height.
function slopeOf(items) {
  const slopes = [];
  for (let k = 1; k < items.length; k++) {
    const a = items[k - 1].box, b = items[k].box;
    const run = b.x - a.x;
    if (run > 0 && Math.abs(b.y - a.y) < Math.min(a.h, b.h) * 0.5) slopes.push((b.y - a.y) / run);
  }
  if (slopes.length < 5) return 0;
  slopes.sort((x, y) => x - y);
  return slopes[slopes.length >> 1];
}

// Recognition reads a column of its own as a block after the text beside
// it: a till receipt's amounts come after all of its labels. A row that
// stands wholly right of an earlier row, at that row's height, is the rest of
// that printed line; it joins it there, so that each amount keeps its label.
function joinColumns(rows, slope, speck) {
  const words = (row) => row.items.filter((i) => !speck(i));
  for (let k = 1; k < rows.length; k++) {
    const row = rows[k];
    const own = words(row);
    if (!own.length) continue;
    const head = own[0];
    const height = (r) => r.items.reduce((h, i) => Math.max(h, i.box.h), 0);
    for (let j = k - 1; j >= 0; j--) {
      const other = rows[j];
      const theirs = words(other);
      if (!theirs.length) continue;
      const tail = theirs[theirs.length - 1];
      const lastEnd = Math.max(...other.items.map((i) => i.box.x + (i.box.w || 0)));
      if (head.box.x <= lastEnd) continue;
      const expected = tail.box.y + slope * (head.box.x - tail.box.x);
      if (Math.abs(head.box.y - expected) < Math.min(height(row), height(other)) * 0.5) {
        other.items.push(...row.items);
        rows.splice(k, 1);
        k--;
        break;
      }
    }
  }
}

// Rebuilds printed lines from word boxes: words whose vertical centres lie
// within half a word height join one line, read left to right. Pages without
// words fall back to the document text.
export function linesOfDocument(doc) {
  const lines = [];
  const pages = Array.isArray(doc?.pages) ? doc.pages : [];
  pages.forEach((page, pageIndex) => {
    const items = (Array.isArray(page?.items) ? page.items : []).filter(
      (i) => i && typeof i.text === 'string' && i.box && isFinite(i.box.y) && isFinite(i.box.h));
    const rows = [];
    if (items.length && items.every((i) => typeof i.cf === 'number')) {
      // Recognised words arrive line by line in reading order; a scan's lines
      // are often slightly skewed, so follow that order instead of heights:
      // a word left of its predecessor, or far below it, starts a new line.
      // Specks of dirt come back as lone punctuation off the line; they
      // neither anchor the line nor break it.
      const speck = (i) => !/[\p{L}\p{N}€$£¥]/u.test(i.text);
      const slope = slopeOf(items);
      for (const item of items) {
        const row = rows.length ? rows[rows.length - 1] : null;
        const last = row ? row.items[row.items.length - 1] : null;
        let anchor = last;
        for (let k = row ? row.items.length - 1 : -1; k >= 0; k--) if (!speck(row.items[k])) { anchor = row.items[k]; break; }
        const reach = Math.max(anchor?.box.h ?? 0, speck(item) ? 0 : item.box.h) * (speck(item) ? 1.5 : 1);
        // On a slanted photo a line rises or falls by the slope across the page.
        const expected = anchor ? anchor.box.y + slope * (item.box.x - anchor.box.x) : 0;
        if (last && item.box.x > last.box.x && Math.abs(item.box.y - expected) < reach) {
          row.items.push(item);
        } else {
          rows.push({ c: item.box.y + item.box.h / 2, h: item.box.h, items: [item] });
        }
      }
      joinColumns(rows, slope, speck);
    } else {
      // Each word's centre is worked out once, not at every comparison.
      const sorted = items.map((item) => ({ item, c: item.box.y + item.box.h / 2 }));
      sorted.sort((a, b) => a.c - b.c);
      for (const { item, c } of sorted) {
        const row = rows.length ? rows[rows.length - 1] : null;
        if (row && Math.abs(c - row.c) <= Math.max(2, Math.min(item.box.h, row.h) * 0.5)) {
          row.items.push(item);
        } else {
          rows.push({ c, h: item.box.h, items: [item] });
        }
      }
    }
    for (const row of rows) {
      row.items.sort((a, b) => a.box.x - b.box.x);
      let text = '';
      let lastEnd = null;
      const spans = [];
      for (const item of row.items) {
        if (lastEnd !== null) {
          // A wide gap separates columns; keep it visible to the patterns.
          text += item.box.x - lastEnd > item.box.h * 2.5 ? '   ' : ' ';
        }
        spans.push({ start: text.length, end: text.length + item.text.length, box: item.box });
        text += item.text;
        lastEnd = item.box.x + (item.box.w || 0);
      }
      lines.push({ text, page: pageIndex, spans });
    }
  });
  if (!lines.length && typeof doc?.text === 'string') {
    for (const t of doc.text.split(/\r\n|\r|\n|\f/)) lines.push({ text: t, page: 0, spans: [] });
  }
  return lines;
}

// The box covering characters [start, end) of a rebuilt line, if known.
export function boxOf(line, start, end) {
  let box = null;
  for (const s of line.spans || []) {
    if (s.end <= start || s.start >= end) continue;
    const b = s.box;
    if (!box) box = { x: b.x, y: b.y, w: b.w, h: b.h };
    else {
      const x2 = Math.max(box.x + box.w, b.x + b.w), y2 = Math.max(box.y + box.h, b.y + b.h);
      box.x = Math.min(box.x, b.x); box.y = Math.min(box.y, b.y);
      box.w = x2 - box.x; box.h = y2 - box.y;
    }
  }
  return box;
}

const CURRENCY_TOKEN = String.raw`(?:€|EUR|CHF|SFr\.?|Fr\.|£|GBP|\$|USD|US\$)`;
// Money with two decimals in any of the usual groupings: 1.234,56  1,234.56
// 1'234.50  1 234,56  1234.56; a sign may stand before or after a symbol.
// Not glued to a word, a number or a date before it.
const AMOUNT = new RegExp(
  String.raw`(-)?\s?(?:${CURRENCY_TOKEN}\s?)?(-)?\s?` +
  String.raw`(\d{1,3}(?:(?:[.,'’]|\u00a0| (?=\d{3}[.,]\d{2}))\d{3})+|\d+)([.,])(\d{2})(?![\d.,]\d)(?!\s?%)`, 'g');
const AMOUNT_GLUED_TO = /[\w.,'’/-]$/;

// The script engine compiles no pattern with a look-behind to machine code
// and runs such a pattern several times slower; on every line of every
// document that was most of the time spent here. So the patterns leave their
// look-behind out and this checks it instead: the leftmost match of the
// global pattern re whose start does not follow what `after` (anchored at
// its end) matches. It finds what the pattern with the look-behind finds.
export function execNotAfter(re, text, after) {
  for (;;) {
    const m = re.exec(text);
    if (!m) return null;
    if (!after.test(text.slice(Math.max(0, m.index - 8), m.index))) return m;
    re.lastIndex = m.index + (re.unicode && text.codePointAt(m.index) > 0xffff ? 2 : 1);
  }
}

export function amountsIn(text) {
  const out = [];
  if (!/\d[.,]\d\d/.test(text)) return out;
  AMOUNT.lastIndex = 0;
  let m;
  while ((m = execNotAfter(AMOUNT, text, AMOUNT_GLUED_TO))) {
    const intPart = m[3].replace(/[.,'’\u00a0 ]/g, '');
    // Groupings must not use the decimal mark: "1.234.56" is no amount.
    if (m[3].includes(m[4]) && /[.,]/.test(m[3].replace(/\d/g, '').replace(/['’\u00a0 ]/g, ''))) {
      const seps = m[3].replace(/\d/g, '');
      if (seps.includes(m[4])) continue;
    }
    const value = Number(intPart + '.' + m[5]);
    if (!isFinite(value)) continue;
    const negative = Boolean(m[1] || m[2]);
    out.push({ value: negative ? -value : value, start: m.index, end: m.index + m[0].length, raw: m[0] });
  }
  return out;
}

export function round2(v) {
  return Math.round((v + Number.EPSILON) * 100) / 100;
}

const MONTHS = (() => {
  const groups = [
    'jan,jän,januar,jänner,janner,january,janvier,janv,enero,gennaio,genn,januari',
    'feb,februar,february,février,févr,fév,febrero,febbraio,febbr',
    'mrz,märz,ma\u0308rz,marz,march,mars,marzo,mar,mär',
    'apr,avr,april,avril,abril,abr,aprile',
    'mai,may,mayo,maggio,magg',
    'jun,juni,juno,junz,june,juin,junio,giugno',
    'jul,juli,july,julei,juillet,julio,luglio',
    'aug,august,août,agosto',
    'sep,sept,september,septembre,septiembre,settembre,sett',
    '0kt,okt,oct,oktober,october,octobre,octubre,ottobre,ott',
    'nov,november,novembre,noviembre',
    'dez,dec,dezember,december,décembre,déc,diciembre,dicembre,dic',
  ];
  const map = new Map();
  groups.forEach((g, i) => g.split(',').forEach((n) => map.set(n, i + 1)));
  return map;
})();
const MONTH_NAMES = [...MONTHS.keys()].sort((a, b) => b.length - a.length).map((n) => n.replace('.', '\\.')).join('|');

export function completeYear(y, currentYear) {
  if (y > 99) return y;
  const latest = currentYear + 1;
  let full = Math.floor(currentYear / 100) * 100 + y;
  if (full > latest) full -= 100;
  else if (full <= latest - 100) full += 100;
  return full;
}

// A two-digit year only in the hyphenated short form ("24-dic-23").
const HYPHEN_YEAR = String.raw`(?<=-[A-Za-z\u00c0-\u00ff.]{3,9}-)\d{2}(?!\d)`;
const DATE_PATTERNS = [
  // ISO
  { re: String.raw`(\d{4})-(\d{1,2})-(\d{1,2})(?![\d:])`, order: 'ymd' },
  // 24.12.2023, 24. 12. 23
  { re: String.raw`(\d{1,2})\s?\.\s?(\d{1,2})\s?\.\s?(\d{4}|\d{2})(?![\d.]\d)`, order: 'dmy' },
  // 24. Dezember 2023, 24 Dec 2023, 24dec2023, 24-Dec-2023, 24th of December
  // 2023, 24 de diciembre de 2023, 24-dic-23; a scan's "8. Jun: 2023" (the
  // month's last letter read as a colon)
  { re: String.raw`(\d{1,2})(?:st|nd|rd|th|er|e)?\.?\s*(?:-|/|\s(?:of|de)\s)?\s*(${MONTH_NAMES})[.:]?\s*(?:,|-|/|\sde\s)?\s*(\d{4}|${HYPHEN_YEAR})`, order: 'dny' },
  // December 24th, 2023, Jan 5, 2024, Dec-24-2023
  { re: String.raw`(${MONTH_NAMES})\.?(?:\s+|-)(\d{1,2})(?:st|nd|rd|th)?\s*[.,-]?\s*(\d{4})`, order: 'ndy' },
  // 24/12/2023 or 12/24/2023
  { re: String.raw`(\d{1,2})\s?/\s?(\d{1,2})\s?/\s?(\d{4}|\d{2})`, order: 'slash' },
  // 24-12-2023
  { re: String.raw`(\d{1,2})-(\d{1,2})-(\d{4})`, order: 'dmy' },
];
// The hyphenated year's look-behind keeps the pattern from machine code (see
// execNotAfter). It can only hold where the text has that shape; elsewhere
// the same pattern without that year finds the same dates.
const HYPHEN_YEAR_SHAPE = String.raw`-[A-Za-z\u00c0-\u00ff.]{3,9}-\d{2}`;
// Most lines carry digits enough to look like a date (every item row
// "Fr 23.06. ... 42,00"), and at each of their letters the month names are
// tried. A pattern that needs what the text lacks (four digits in a row, a
// month name) matches nowhere in it: left out of the alternation, the others
// find the same dates at the same places.
const NEEDS = [
  (t) => t.four,                               // ISO
  () => true,                                  // 24.12.2023
  (t) => t.month && (t.four || t.hyphenYear),  // 24. Dezember 2023, 24-dic-23
  (t) => t.month && t.four,                    // December 24th, 2023
  () => true,                                  // 24/12/2023
  (t) => t.four,                               // 24-12-2023
];
const GROUP_COUNTS = DATE_PATTERNS.map((p) => new RegExp(p.re + '|').exec('').length);
// The engine runs the Unicode-aware form several times slower. For these
// patterns the two forms differ only on the letters that fold onto ASCII
// 's' and 'k' (long s, Kelvin sign), so text without them takes the fast one.
const FOLDS_TO_ASCII = /[\u017f\u212a]/;
const FOUR_DIGITS = /\d{4}/;
const TRAITS_RES = {
  unicode: { hyphenYear: new RegExp(HYPHEN_YEAR_SHAPE, 'iu'), month: new RegExp(MONTH_NAMES, 'iu') },
  plain: { hyphenYear: new RegExp(HYPHEN_YEAR_SHAPE, 'i'), month: new RegExp(MONTH_NAMES, 'i') },
};
// One alternation per set of patterns, made when a text first needs it.
const DATE_FORMS = new Map();
function dateForm(unicode, traits) {
  const patterns = [];
  for (let i = 0; i < DATE_PATTERNS.length; i++) if (NEEDS[i](traits)) patterns.push(i);
  const key = `${unicode ? 'u' : 'p'}${traits.hyphenYear ? 'h' : ''}:${patterns.join(',')}`;
  let form = DATE_FORMS.get(key);
  if (!form) {
    const source = patterns.map((i) => {
      const re = DATE_PATTERNS[i].re;
      return `(${traits.hyphenYear ? re : re.replace(`|${HYPHEN_YEAR}`, '')})`;
    }).join('|');
    form = { re: new RegExp(source, unicode ? 'giu' : 'gi'), patterns };
    DATE_FORMS.set(key, form);
  }
  return form;
}
// Every pattern needs a four-digit year, two numbers around a separator, or a
// day joined to a month name by a hyphen.
const DATE_SHAPE = /\d{4}|\d\s?[./-]\s?\d|\d-[A-Za-z]/;

// Dates in a line, each with its day count. Impossible days are skipped
// (31.02. is a misread, not 3 March), and so are digits glued to other
// digits, which are order or phone numbers rather than dates.
export function datesIn(text, { preferMDY = false, currentYear = new Date().getFullYear() } = {}) {
  const out = [];
  if (!DATE_SHAPE.test(text)) return out;
  const unicode = FOLDS_TO_ASCII.test(text);
  const traitsRes = unicode ? TRAITS_RES.unicode : TRAITS_RES.plain;
  const traits = { four: FOUR_DIGITS.test(text), hyphenYear: traitsRes.hyphenYear.test(text), month: false };
  // The month names cost a scan of their own: only looked for where a pattern that needs one could match.
  traits.month = (traits.four || traits.hyphenYear) && traitsRes.month.test(text);
  const form = dateForm(unicode, traits);
  const re = form.re;
  re.lastIndex = 0;
  let m;
  while ((m = re.exec(text))) {
    const before = text[m.index - 1];
    const after = text[m.index + m[0].length];
    if ((before && /[\d/\-]/.test(before)) || (after && /\d/.test(after))) continue;
    let g = 1, which = -1;
    for (const i of form.patterns) {
      if (m[g] !== undefined) { which = i; break; }
      g += GROUP_COUNTS[i];
    }
    if (which < 0) continue;
    const p = DATE_PATTERNS[which];
    const a = m[g + 1], b = m[g + 2], c = m[g + 3];
    let y, mo, d;
    if (p.order === 'ymd') { y = +a; mo = +b; d = +c; }
    else if (p.order === 'dmy') { d = +a; mo = +b; y = +c; }
    else if (p.order === 'dny') { d = +a; mo = MONTHS.get(b.toLowerCase()); y = +c; }
    else if (p.order === 'ndy') { mo = MONTHS.get(a.toLowerCase()); d = +b; y = +c; }
    else {
      const x = +a, z = +b;
      const mdy = x <= 12 && z > 12 ? true : z <= 12 && x > 12 ? false : preferMDY;
      if (mdy) { mo = x; d = z; } else { d = x; mo = z; }
      y = +c;
    }
    if (c !== undefined && c.length === 2) y = completeYear(y, currentYear);
    if (!mo || !isRealDate(y, mo, d) || y < 1900 || y > currentYear + 5) continue;
    out.push({ year: y, month: mo, day: d, days: dayCount(y, mo, d), start: m.index, end: m.index + m[0].length });
  }
  return out;
}
