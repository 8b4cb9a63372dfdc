// Reads CII (ZUGFeRD 1.0 CrossIndustryDocument, ZUGFeRD 2.x / Factur-X /
// XRechnung CrossIndustryInvoice) and UBL invoices into the document values
// and a neutral invoice object used for rendering.
import { XMLParser, XMLValidator } from 'fast-xml-parser';
import { dayCount, isRealDate } from './days.js';

const parser = new XMLParser({
  ignoreAttributes: false,
  attributeNamePrefix: '@',
  removeNSPrefix: true,
  parseTagValue: false,
  parseAttributeValue: false,
  trimValues: true,
  processEntities: true,
  // Entity expansion of outside input stays off: no DOCTYPE entities.
  htmlEntities: false,
});

const list = (v) => (v === undefined || v === null ? [] : Array.isArray(v) ? v : [v]);
const first = (v) => list(v)[0];
function path(node, ...keys) {
  let cur = node;
  for (const k of keys) {
    cur = first(cur);
    if (cur === undefined || cur === null || typeof cur !== 'object') return undefined;
    cur = cur[k];
  }
  return cur;
}
function text(v) {
  const n = first(v);
  if (n === undefined || n === null) return undefined;
  if (typeof n === 'object') return n['#text'] !== undefined ? String(n['#text']) : undefined;
  return String(n);
}
function num(v) {
  const t = text(v);
  if (t === undefined || t.trim() === '') return undefined;
  const n = Number(t.trim());
  return isFinite(n) ? n : undefined;
}
// An amount in the invoice currency when several currencies are given.
function numIn(values, currency) {
  const all = list(values);
  const match = all.find((v) => typeof v === 'object' && v['@currencyID'] === currency);
  return num(match ?? all[0]);
}

function parseDate(t, format) {
  if (!t) return undefined;
  const s = t.trim();
  let m;
  if ((format === '102' || !format) && (m = /^(\d{4})(\d{2})(\d{2})$/.exec(s))) return [+m[1], +m[2], +m[3]];
  if ((m = /^(\d{4})-(\d{2})-(\d{2})/.exec(s))) return [+m[1], +m[2], +m[3]];
  return undefined;
}
function days(parts) {
  if (!parts || !isRealDate(...parts)) return undefined;
  return dayCount(...parts);
}
const iso = (parts) => (parts ? `${parts[0]}-${String(parts[1]).padStart(2, '0')}-${String(parts[2]).padStart(2, '0')}` : undefined);

// Version 1.0 of the CII syntax names the same aggregates differently; the
// reader walks either through one table of element names.
const CII_NAMES = {
  // [2.x (CrossIndustryInvoice), 1.0 (CrossIndustryDocument)]
  document: ['ExchangedDocument', 'HeaderExchangedDocument'],
  transaction: ['SupplyChainTradeTransaction', 'SpecifiedSupplyChainTradeTransaction'],
  agreement: ['ApplicableHeaderTradeAgreement', 'ApplicableSupplyChainTradeAgreement'],
  settlement: ['ApplicableHeaderTradeSettlement', 'ApplicableSupplyChainTradeSettlement'],
  sums: ['SpecifiedTradeSettlementHeaderMonetarySummation', 'SpecifiedTradeSettlementMonetarySummation'],
  rate: ['RateApplicablePercent', 'ApplicablePercent'],
  lineDelivery: ['SpecifiedLineTradeDelivery', 'SpecifiedSupplyChainTradeDelivery'],
  lineAgreement: ['SpecifiedLineTradeAgreement', 'SpecifiedSupplyChainTradeAgreement'],
  lineSettlement: ['SpecifiedLineTradeSettlement', 'SpecifiedSupplyChainTradeSettlement'],
  lineSums: ['SpecifiedTradeSettlementLineMonetarySummation', 'SpecifiedTradeSettlementMonetarySummation'],
};
const ciiNames = (version) => Object.fromEntries(Object.entries(CII_NAMES).map(([key, names]) => [key, names[version]]));
const CII_2 = ciiNames(0);
const CII_1 = ciiNames(1);

// The account the invoice is paid to: the payee account of a credit
// transfer (UNTDID 4461 codes 30, 31, 42, 58), the payment account of the
// European norm; a payee account under another means only when no transfer
// names one.
const TRANSFER_CODES = new Set(['30', '31', '42', '58']);
function paymentAccount(accounts) {
  const chosen = accounts.find((a) => TRANSFER_CODES.has((a.code ?? '').trim())) ?? accounts[0];
  return chosen ? chosen.id.replace(/\s/g, '') : undefined;
}

function readCii(root, n) {
  const doc = root[n.document];
  const tx = root[n.transaction];
  const agreement = path(tx, n.agreement);
  const settlement = path(tx, n.settlement);
  const seller = path(agreement, 'SellerTradeParty');
  const buyer = path(agreement, 'BuyerTradeParty');
  const currency = text(path(settlement, 'InvoiceCurrencyCode'));
  const sums = path(settlement, n.sums);
  const dateNode = first(path(doc, 'IssueDateTime', 'DateTimeString'));
  const issue = parseDate(text(dateNode), typeof dateNode === 'object' ? dateNode['@format'] : undefined);
  const dueNode = first(path(settlement, 'SpecifiedTradePaymentTerms', 'DueDateDateTime', 'DateTimeString'));
  const due = parseDate(text(dueNode), typeof dueNode === 'object' ? dueNode['@format'] : undefined);
  const vat = list(path(seller, 'SpecifiedTaxRegistration')).map((r) => first(r?.ID))
    .find((id) => typeof id === 'object' ? id['@schemeID'] === 'VA' : false);
  const accounts = [];
  let debited = false;
  for (const pm of list(path(settlement, 'SpecifiedTradeSettlementPaymentMeans'))) {
    const iban = text(first(pm?.PayeePartyCreditorFinancialAccount)?.IBANID);
    if (iban) accounts.push({ id: iban, code: text(pm?.TypeCode) });
    if (pm?.PayerPartyDebtorFinancialAccount !== undefined) debited = true;
  }
  const taxes = list(path(settlement, 'ApplicableTradeTax')).map((t) => ({
    rate: num(t[n.rate]) ?? 0,
    amount: numIn(t.CalculatedAmount, currency) ?? 0,
    basis: numIn(t.BasisAmount, currency),
    category: text(t.CategoryCode),
  }));
  const lines = list(path(tx, 'IncludedSupplyChainTradeLineItem')).map((li) => ({
    name: text(path(li, 'SpecifiedTradeProduct', 'Name')) ?? '',
    quantity: num(path(li, n.lineDelivery, 'BilledQuantity')),
    unitPrice: num(path(li, n.lineAgreement, 'NetPriceProductTradePrice', 'ChargeAmount')),
    total: num(path(li, n.lineSettlement, n.lineSums, 'LineTotalAmount')),
  }));
  return {
    syntax: 'CII',
    number: text(path(doc, 'ID')),
    typeCode: text(path(doc, 'TypeCode')),
    issue, due, currency,
    sellerName: text(path(seller, 'Name')),
    sellerVatId: vat !== undefined ? text(vat) : undefined,
    buyerName: text(path(buyer, 'Name')),
    iban: paymentAccount(accounts), debited,
    net: numIn(path(sums, 'TaxBasisTotalAmount'), currency),
    tax: numIn(path(sums, 'TaxTotalAmount'), currency),
    gross: numIn(path(sums, 'GrandTotalAmount'), currency),
    due_amount: numIn(path(sums, 'DuePayableAmount'), currency),
    taxes, lines,
  };
}

function readUbl(root, credit) {
  const supplier = path(root, 'AccountingSupplierParty', 'Party');
  const customer = path(root, 'AccountingCustomerParty', 'Party');
  const currency = text(root.DocumentCurrencyCode);
  const totals = path(root, 'LegalMonetaryTotal');
  const taxTotals = list(root.TaxTotal);
  const main = taxTotals.find((t) => first(t.TaxAmount)?.['@currencyID'] === currency) ?? taxTotals[0];
  const vat = list(supplier && first(supplier).PartyTaxScheme).find((s) => {
    const id = text(path(s, 'TaxScheme', 'ID'));
    return !id || id.toUpperCase() === 'VAT';
  });
  const accounts = [];
  let debited = false;
  for (const pm of list(root.PaymentMeans)) {
    const id = text(path(pm, 'PayeeFinancialAccount', 'ID'));
    if (id) accounts.push({ id, code: text(pm.PaymentMeansCode) });
    if (path(pm, 'PaymentMandate', 'PayerFinancialAccount') !== undefined) debited = true;
  }
  const due = parseDate(text(root.DueDate) ?? text(path(root, 'PaymentMeans', 'PaymentDueDate')));
  const lineKey = credit ? 'CreditNoteLine' : 'InvoiceLine';
  const lines = list(root[lineKey]).map((li) => ({
    name: text(path(li, 'Item', 'Name')) ?? '',
    quantity: num(li.InvoicedQuantity ?? li.CreditedQuantity),
    unitPrice: num(path(li, 'Price', 'PriceAmount')),
    total: num(li.LineExtensionAmount),
  }));
  return {
    syntax: 'UBL',
    number: text(root.ID),
    typeCode: text(credit ? root.CreditNoteTypeCode : root.InvoiceTypeCode),
    issue: parseDate(text(root.IssueDate)),
    due, currency,
    sellerName: text(path(supplier, 'PartyLegalEntity', 'RegistrationName')) ?? text(path(supplier, 'PartyName', 'Name')),
    sellerVatId: vat ? text(vat.CompanyID) : undefined,
    buyerName: text(path(customer, 'PartyLegalEntity', 'RegistrationName')) ?? text(path(customer, 'PartyName', 'Name')),
    iban: paymentAccount(accounts), debited,
    net: num(path(totals, 'TaxExclusiveAmount')),
    tax: main ? num(main.TaxAmount) : undefined,
    gross: num(path(totals, 'TaxInclusiveAmount')),
    due_amount: num(path(totals, 'PayableAmount')),
    taxes: list(main?.TaxSubtotal).map((s) => ({
      rate: num(path(s, 'TaxCategory', 'Percent')) ?? 0,
      amount: num(s.TaxAmount) ?? 0,
      basis: num(s.TaxableAmount),
      category: text(path(s, 'TaxCategory', 'ID')),
    })),
    lines,
  };
}

// The syntax is told by the root element's local name together with its
// namespace: other documents share these local names (an "Invoice" of an
// early draft or of a shop system is no UBL invoice).
// OASIS publishes each UBL 2 document kind under a URN of its own,
// urn:oasis:names:<registry>:ubl:schema:xsd:<kind>-2; everything but the
// one-word registry is matched exactly.
const ublDocumentNamespace = (root) => new RegExp(`^urn:oasis:names:[a-z]+:ubl:schema:xsd:${root}-2$`);
const ZUGFERD_1 = /^urn:ferd:(?:CrossIndustryDocument:)?invoice:(?:1p0|1\.0|rc)(?::(?:basic|comfort|extended))?$/i;
const SYNTAXES = [
  { ns: 'urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100', root: 'CrossIndustryInvoice', read: (r) => readCii(r, CII_2) },
  // Version 1.0 and the drafts before it: the release candidates wrote the
  // same elements under namespaces of their own (urn:ferd:invoice:rc,
  // urn:ferd:CrossIndustryDocument:invoice:rc, with or without a profile
  // after it), and invoices written then are still sent.
  { ns: ZUGFERD_1, root: 'CrossIndustryDocument', read: (r) => readCii(r, CII_1) },
  { ns: ublDocumentNamespace('Invoice'), root: 'Invoice', read: (r) => readUbl(r, false) },
  { ns: ublDocumentNamespace('CreditNote'), root: 'CreditNote', read: (r) => readUbl(r, true) },
];

// Name and namespace of the root element of a well-formed document.
export function rootElement(xmlText) {
  let i = 0;
  for (;;) {
    i = xmlText.indexOf('<', i);
    if (i < 0) return undefined;
    if (xmlText.startsWith('<?', i)) i = xmlText.indexOf('?>', i) + 2;
    else if (xmlText.startsWith('<!--', i)) i = xmlText.indexOf('-->', i) + 3;
    else if (xmlText.startsWith('<!', i)) {
      const bracket = xmlText.indexOf('[', i), close = xmlText.indexOf('>', i);
      i = bracket >= 0 && bracket < close ? xmlText.indexOf(']', bracket) : close;
      i = xmlText.indexOf('>', i) + 1;
    } else break;
    if (i <= 0) return undefined;
  }
  const end = xmlText.indexOf('>', i);
  const tag = /^<([^\s/>]+)([^]*?)\/?$/.exec(xmlText.slice(i, end < 0 ? undefined : end));
  if (!tag) return undefined;
  const colon = tag[1].indexOf(':');
  const prefix = colon < 0 ? '' : tag[1].slice(0, colon);
  const local = colon < 0 ? tag[1] : tag[1].slice(colon + 1);
  const wanted = prefix ? `xmlns:${prefix}` : 'xmlns';
  let ns = '';
  for (const a of tag[2].matchAll(/([^\s=]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g))
    if (a[1] === wanted) ns = decodeReferences(a[2] ?? a[3]);
  return { local, ns };
}

// An attribute value as XML reads it: character and predefined entity
// references stand for their characters.
const PREDEFINED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
function decodeReferences(value) {
  return value.replace(/&(?:#x([0-9a-fA-F]+)|#([0-9]+)|(amp|lt|gt|quot|apos));/g, (m, hex, dec, name) =>
    name ? PREDEFINED[name] : String.fromCodePoint(parseInt(hex ?? dec, hex ? 16 : 10)));
}

const namespaceMatches = (wanted, ns) => (typeof wanted === 'string' ? wanted === ns : wanted.test(ns));

export function parseInvoiceXml(xmlText) {
  if (/<!ENTITY/i.test(xmlText)) throw new Error('XML with entity declarations is not read');
  const valid = XMLValidator.validate(xmlText);
  if (valid !== true)
    throw new Error(`XML is not well-formed: ${valid.err?.msg ?? 'unreadable'} (line ${valid.err?.line ?? '?'})`);
  const root = rootElement(xmlText);
  const syntax = root && SYNTAXES.find((s) => s.root === root.local && namespaceMatches(s.ns, root.ns));
  if (!syntax)
    throw new Error(`not an invoice in CII or UBL syntax: root element ${root ? `{${root.ns}}${root.local}` : 'missing'}`);
  const inv = syntax.read(first(parser.parse(xmlText)[root.local]));
  // Without its totals the document would be filed as an e-invoice whose
  // amounts are missing: refuse it instead.
  if (inv.gross === undefined)
    throw new Error(`${inv.syntax} invoice without a readable grand total`);
  return inv;
}

const fmt = (n) => (typeof n === 'number' ? n.toFixed(2) : '');

export function invoiceText(inv) {
  const rows = [
    inv.sellerName, inv.sellerVatId ? `VAT ID ${inv.sellerVatId}` : null,
    `Invoice ${inv.number ?? ''}`, inv.issue ? `Date ${iso(inv.issue)}` : null, inv.due ? `Due ${iso(inv.due)}` : null,
    inv.buyerName ? `Customer ${inv.buyerName}` : null,
    ...inv.lines.map((l) => `${l.name} ${l.quantity ?? ''} ${fmt(l.unitPrice)} ${fmt(l.total)}`),
    `Net ${fmt(inv.net)} ${inv.currency ?? ''}`,
    ...inv.taxes.map((t) => `VAT ${t.rate}% ${fmt(t.amount)}`),
    `Total ${fmt(inv.gross)} ${inv.currency ?? ''}`,
    inv.iban ? `IBAN ${inv.iban}` : null,
  ];
  return rows.filter((r) => r !== null && r !== undefined).join('\n');
}

// The values the import applies, in the shapes it reads.
export function documentValues(inv) {
  const v = { ocr: false, text: invoiceText(inv) };
  const title = [inv.sellerName, inv.number].filter(Boolean).join(' ');
  if (title) v.title = title;
  const d = days(inv.issue);
  if (d !== undefined) v.date = d;
  const due = days(inv.due);
  if (due !== undefined) v.dueDate = due;
  if (inv.gross !== undefined) v.gross = inv.gross;
  if (inv.net !== undefined) v.net = inv.net;
  if (inv.tax !== undefined) v.tax = inv.tax;
  if (inv.taxes.length === 1) v.taxRate = inv.taxes[0].rate;
  if (inv.taxes.length) v.taxes = inv.taxes.map((t) => [t.rate, t.amount]);
  // The document's account is the one the invoice is paid to. An invoice
  // debited from the buyer's account names none and says so, for the
  // buyer's account its page shows is no account to pay to.
  if (inv.iban) v.iban = inv.iban;
  else if (inv.debited) v.debited = true;
  if (inv.currency) v.currency = inv.currency;
  if (inv.sellerVatId) v.vatid = inv.sellerVatId.replace(/\s/g, '');
  if (inv.number) v.invoiceNumber = inv.number;
  if (inv.sellerName) v.seller = inv.sellerName;
  if (inv.buyerName) v.buyer = inv.buyerName;
  v.syntax = inv.syntax;
  return v;
}

export { iso };
