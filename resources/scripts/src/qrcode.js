// The SEPA payment code: an EPC QR code (EPC069-12, version 002) for one
// credit transfer, drawn as a GIF data URL. The payment arrives as an object
// handed over by the engine, never written into this text, and only an image
// URL goes back.
import qrcode from 'qrcode-generator';

// The code's bytes are UTF-8 (character set 1); the generator takes one
// character per byte.
function utf8Binary(text) {
  let out = '';
  for (const ch of String(text)) {
    const cp = ch.codePointAt(0);
    if (cp < 0x80) {
      out += String.fromCharCode(cp);
    } else if (cp < 0x800) {
      out += String.fromCharCode(0xc0 | (cp >> 6), 0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += String.fromCharCode(0xe0 | (cp >> 12), 0x80 | ((cp >> 6) & 0x3f), 0x80 | (cp & 0x3f));
    } else {
      out += String.fromCharCode(0xf0 | (cp >> 18), 0x80 | ((cp >> 12) & 0x3f), 0x80 | ((cp >> 6) & 0x3f), 0x80 | (cp & 0x3f));
    }
  }
  return out;
}

function field(value, length) {
  return String(value == null ? '' : value).replace(/[\r\n]+/g, ' ').slice(0, length);
}

export function epcPayload(payment) {
  const lines = [
    'BCD',
    '002',
    '1',
    'SCT',
    field(payment.bic, 11),
    field(payment.recipient, 70),
    field(payment.iban, 34),
    field(payment.currency, 3) + field(payment.amount, 12),
    '',
    '',
    field(payment.reason, 140),
  ];
  while (lines.length > 0 && lines[lines.length - 1] === '')
    lines.pop();
  return lines.join('\n');
}

globalThis.generatePaymentQR = function (payment) {
  if (payment === null || typeof payment !== 'object')
    return {};
  const code = qrcode(0, 'M');
  code.addData(utf8Binary(epcPayload(payment)), 'Byte');
  code.make();
  return { url: code.createDataURL(6, 4) };
};
