// A plain, readable A4 rendering of an invoice object.
import { PDFDocument, StandardFonts, rgb } from 'pdf-lib';

const WIN_ANSI_EXTRA = '€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ';
// The standard fonts encode WinAnsi only; anything else is shown as "?"
// instead of failing the whole rendering.
function printable(s) {
  return String(s ?? '').replace(/[\r\n\t]+/g, ' ').replace(/./gu, (c) => {
    const cp = c.codePointAt(0);
    return (cp >= 0x20 && cp < 0x7f) || (cp >= 0xa0 && cp <= 0xff) || WIN_ANSI_EXTRA.includes(c) ? c : '?';
  });
}

const LABELS = {
  en: { invoice: 'Invoice', credit: 'Credit note', number: 'Number', date: 'Date', due: 'Due date', to: 'Bill to',
    item: 'Description', qty: 'Qty', price: 'Unit price', amount: 'Amount', net: 'Net', vat: 'VAT', total: 'Total', iban: 'IBAN', vatId: 'VAT ID' },
  de: { invoice: 'Rechnung', credit: 'Gutschrift', number: 'Nummer', date: 'Datum', due: 'Fällig am', to: 'Rechnung an',
    item: 'Bezeichnung', qty: 'Menge', price: 'Einzelpreis', amount: 'Betrag', net: 'Netto', vat: 'USt.', total: 'Gesamt', iban: 'IBAN', vatId: 'USt-IdNr.' },
};

const money = (n, lang) => {
  if (typeof n !== 'number' || !isFinite(n)) return '';
  const [i, f] = Math.abs(n).toFixed(2).split('.');
  const grouped = i.replace(/\B(?=(\d{3})+(?!\d))/g, lang === 'de' ? '.' : ',');
  return (n < 0 ? '-' : '') + grouped + (lang === 'de' ? ',' : '.') + f;
};

// invoice: { kind, number, date, dueDate (ISO texts), seller, sellerVatId,
// buyer, currency, iban, lines: [{name, quantity, unitPrice, total}],
// net, taxes: [{rate, amount}], gross }
export async function renderInvoicePdf(invoice, language) {
  const lang = language === 'de' ? 'de' : 'en';
  const L = LABELS[lang];
  const pdf = await PDFDocument.create();
  pdf.setCreator('Tavrel');
  pdf.setProducer('Tavrel');
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const bold = await pdf.embedFont(StandardFonts.HelveticaBold);
  let page = pdf.addPage([595.28, 841.89]);
  let y = 790;
  const draw = (s, x, size = 10, f = font, right = false) => {
    const t = printable(s);
    const w = right ? f.widthOfTextAtSize(t, size) : 0;
    page.drawText(t, { x: right ? x - w : x, y, size, font: f, color: rgb(0, 0, 0) });
  };
  const next = (dy = 14) => {
    y -= dy;
    if (y < 60) {
      page = pdf.addPage([595.28, 841.89]);
      y = 790;
    }
  };
  draw(invoice.seller ?? '', 50, 14, bold); next(18);
  if (invoice.sellerVatId) { draw(`${L.vatId} ${invoice.sellerVatId}`, 50, 9); next(); }
  next(10);
  draw(invoice.kind === 'credit' ? L.credit : L.invoice, 50, 18, bold); next(24);
  if (invoice.number) { draw(`${L.number}: ${invoice.number}`, 50); next(); }
  if (invoice.date) { draw(`${L.date}: ${invoice.date}`, 50); next(); }
  if (invoice.dueDate) { draw(`${L.due}: ${invoice.dueDate}`, 50); next(); }
  if (invoice.buyer) { next(6); draw(`${L.to}: ${invoice.buyer}`, 50); next(); }
  next(12);
  draw(L.item, 50, 10, bold); draw(L.qty, 330, 10, bold, true); draw(L.price, 430, 10, bold, true); draw(L.amount, 545, 10, bold, true);
  next(16);
  for (const line of Array.isArray(invoice.lines) ? invoice.lines : []) {
    draw(String(line.name ?? '').slice(0, 55), 50);
    draw(line.quantity ?? '', 330, 10, font, true);
    draw(money(line.unitPrice, lang), 430, 10, font, true);
    draw(money(line.total, lang), 545, 10, font, true);
    next();
  }
  next(8);
  const cur = invoice.currency ?? '';
  if (typeof invoice.net === 'number') { draw(L.net, 380); draw(`${money(invoice.net, lang)} ${cur}`, 545, 10, font, true); next(); }
  for (const t of Array.isArray(invoice.taxes) ? invoice.taxes : []) {
    draw(`${L.vat} ${t.rate} %`, 380); draw(`${money(t.amount, lang)} ${cur}`, 545, 10, font, true); next();
  }
  if (typeof invoice.gross === 'number') { draw(L.total, 380, 11, bold); draw(`${money(invoice.gross, lang)} ${cur}`, 545, 11, bold, true); next(); }
  if (invoice.iban) { next(20); draw(`${L.iban}: ${invoice.iban}`, 50); next(); }
  return pdf.save({ useObjectStreams: false, objectsPerTick: Infinity });
}
