// Electronic invoices: the CII XML inside ZUGFeRD / Factur-X PDFs, bare
// XRechnung XML (UBL and CII), and PDF renderings of invoice data.
import { PDFDocument, PDFName, PDFDict, PDFArray, PDFRawStream, PDFString, PDFHexString, decodePDFRawStream } from 'pdf-lib';
import { readNativeData, utf8Decode, bytesToBase64, installTimers } from './lib/bytes.js';
import { parseInvoiceXml, documentValues, iso } from './lib/invoicexml.js';
import { renderInvoicePdf } from './lib/render.js';
import { log } from './lib/log.js';

installTimers();
const TAG = 'einvoice';
const PREFERRED = ['factur-x.xml', 'zugferd-invoice.xml', 'xrechnung.xml', 'zugferd_invoice.xml', 'order-x.xml'];
// An attached invoice holds some hundred kilobytes. A few compressed bytes
// can unfold to gigabytes, so no more than this is ever unpacked; the import
// refuses the file with its own message when the attachment is larger.
const MAX_ATTACHED_BYTES = 16 * 1024 * 1024;

function nameOf(spec) {
  for (const key of ['UF', 'F']) {
    const v = spec.lookup(PDFName.of(key));
    if (v instanceof PDFString || v instanceof PDFHexString) return v.decodeText();
  }
  return '';
}

function collectSpecs(pdf) {
  const specs = [];
  const seen = new Set();
  const add = (obj) => {
    const spec = obj instanceof PDFDict ? obj : pdf.context.lookup(obj);
    if (spec instanceof PDFDict && !seen.has(spec)) { seen.add(spec); specs.push(spec); }
  };
  const walk = (node, depth) => {
    if (!(node instanceof PDFDict) || depth > 16) return;
    const names = node.lookup(PDFName.of('Names'));
    if (names instanceof PDFArray) for (let i = 1; i < names.size(); i += 2) add(names.get(i));
    const kids = node.lookup(PDFName.of('Kids'));
    if (kids instanceof PDFArray) for (let i = 0; i < kids.size(); i++) walk(kids.lookup(i), depth + 1);
  };
  const namesDict = pdf.catalog.lookup(PDFName.of('Names'));
  if (namesDict instanceof PDFDict) walk(namesDict.lookup(PDFName.of('EmbeddedFiles')), 0);
  const af = pdf.catalog.lookup(PDFName.of('AF'));
  if (af instanceof PDFArray) for (let i = 0; i < af.size(); i++) add(af.get(i));
  return specs;
}

async function embeddedInvoiceXml(bytes) {
  const pdf = await PDFDocument.load(bytes, { ignoreEncryption: true, updateMetadata: false, throwOnInvalidObject: false });
  const files = [];
  for (const spec of collectSpecs(pdf)) {
    const ef = spec.lookup(PDFName.of('EF'));
    if (!(ef instanceof PDFDict)) continue;
    const stream = ef.lookup(PDFName.of('UF')) ?? ef.lookup(PDFName.of('F'));
    if (!(stream instanceof PDFRawStream)) continue;
    files.push({ name: nameOf(spec).toLowerCase(), stream });
  }
  files.sort((a, b) => {
    const ra = PREFERRED.indexOf(a.name), rb = PREFERRED.indexOf(b.name);
    return (ra < 0 ? 99 : ra) - (rb < 0 ? 99 : rb);
  });
  for (const f of files) {
    if (!f.name.endsWith('.xml')) continue;
    const data = decodePDFRawStream(f.stream).getBytes(MAX_ATTACHED_BYTES + 1);
    if (data.length > MAX_ATTACHED_BYTES) return { name: f.name, tooLarge: true };
    return { name: f.name, xml: utf8Decode(data) };
  }
  return null;
}

function renderable(inv) {
  return {
    kind: ['381', '389', '261', '262', '296', '308', '396', '420', '458', '532'].includes(inv.typeCode) ? 'credit' : 'invoice',
    number: inv.number, date: iso(inv.issue), dueDate: iso(inv.due),
    seller: inv.sellerName, sellerVatId: inv.sellerVatId, buyer: inv.buyerName,
    currency: inv.currency, iban: inv.iban, lines: inv.lines, net: inv.net,
    taxes: inv.taxes.map((t) => ({ rate: t.rate, amount: t.amount })), gross: inv.gross,
  };
}

const describe = (e) => (e && e.message ? e.message : String(e));

globalThis.swiftAsyncParseZugferdPdfBin = async function (resolve, reject, data) {
  try {
    const bytes = readNativeData(data);
    const found = await embeddedInvoiceXml(bytes);
    if (!found) { reject('no embedded invoice XML'); return; }
    if (found.tooLarge) {
      log('warning', TAG, `attached ${found.name} is larger than ${MAX_ATTACHED_BYTES} bytes`);
      resolve({ attachedFileTooLarge: MAX_ATTACHED_BYTES });
      return;
    }
    const values = documentValues(parseInvoiceXml(found.xml));
    values.attachment = found.name;
    log('info', TAG, `parsed embedded ${found.name}: ${Object.keys(values).length} keys`);
    resolve(values);
  } catch (e) {
    reject(describe(e));
  } finally {
    data?.cleanup?.();
  }
};

globalThis.swiftAsyncPdfFromXmlBin = async function (resolve, reject, data, language) {
  try {
    const inv = parseInvoiceXml(utf8Decode(readNativeData(data)));
    const values = documentValues(inv);
    const pdf = await renderInvoicePdf(renderable(inv), language);
    values.pdfData = bytesToBase64(pdf);
    log('info', TAG, `rendered ${inv.syntax} invoice: ${pdf.length} bytes`);
    resolve(values);
  } catch (e) {
    reject(describe(e));
  } finally {
    data?.cleanup?.();
  }
};

globalThis.swiftAsyncPdfFromJson = async function (resolve, reject, invoice, language) {
  try {
    if (!invoice || typeof invoice !== 'object') { reject('no invoice object'); return; }
    const pdf = await renderInvoicePdf(invoice, language);
    resolve({ pdfData: bytesToBase64(pdf) });
  } catch (e) {
    reject(describe(e));
  }
};
