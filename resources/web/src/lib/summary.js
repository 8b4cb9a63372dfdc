// The figures of the dashboard, from the records' JSON forms as the
// program sends them ("doc" records: gross, net, tax and taxDetails in the
// document's currency, amount in the library's currency, credit for income).

function receipt(doc) {
  return doc && doc._type === 'doc' && !doc._deleted && !doc.doctype;
}

// The document's amounts in the library's currency, or null when a foreign
// document has not been converted yet: such a one is counted apart rather
// than added as if it were in the library's currency.
export function normalizedAmounts(doc, defaultCurrency) {
  const gross = typeof doc.gross === 'number' ? doc.gross : null;
  const net = typeof doc.net === 'number' ? doc.net : gross;
  const foreign = doc.currency && defaultCurrency && doc.currency !== defaultCurrency;
  if (!foreign) {
    if (gross === null) return null;
    return { gross, net: net ?? gross, tax: gross - (net ?? gross), factor: 1 };
  }
  if (typeof doc.amount !== 'number' || gross === null || gross === 0) return null;
  const factor = doc.amount / gross;
  const convertedNet = round2((net ?? gross) * factor);
  return { gross: doc.amount, net: convertedNet, tax: round2(doc.amount - convertedNet), factor };
}

export function round2(value) {
  return Math.round(value * 100) / 100;
}

function emptyTotals() {
  return { income: 0, expense: 0, incomeTax: 0, expenseTax: 0, count: 0, unconverted: [] };
}

// Totals of income and expense, net or gross, and the taxes by rate.
export function summarize(docs, defaultCurrency, useNet) {
  const totals = emptyTotals();
  const rates = new Map();
  for (const doc of docs) {
    // A receipt without an amount yet adds nothing and is no foreign one.
    if (!receipt(doc) || typeof doc.gross !== 'number') continue;
    const amounts = normalizedAmounts(doc, defaultCurrency);
    if (!amounts) {
      totals.unconverted.push(doc);
      continue;
    }
    totals.count += 1;
    const value = useNet ? amounts.net : amounts.gross;
    if (doc.credit) {
      totals.income += value;
      totals.incomeTax += amounts.tax;
    } else {
      totals.expense += value;
      totals.expenseTax += amounts.tax;
    }
    const details = doc.taxDetails && Object.keys(doc.taxDetails).length ? doc.taxDetails : null;
    const lines = details ? Object.entries(details) : amounts.tax ? [['', amounts.tax / amounts.factor]] : [];
    for (const [rate, tax] of lines) {
      const key = rate === '' ? '' : String(Number(rate));
      const entry = rates.get(key) || { rate: key, output: 0, input: 0 };
      const converted = round2(Number(tax) * amounts.factor);
      if (doc.credit) entry.output += converted;
      else entry.input += converted;
      rates.set(key, entry);
    }
  }
  totals.income = round2(totals.income);
  totals.expense = round2(totals.expense);
  totals.incomeTax = round2(totals.incomeTax);
  totals.expenseTax = round2(totals.expenseTax);
  totals.result = round2(totals.income - totals.expense);
  totals.taxDue = round2(totals.incomeTax - totals.expenseTax);
  totals.taxes = [...rates.values()]
    .map((entry) => ({ ...entry, output: round2(entry.output), input: round2(entry.input) }))
    .sort((a, b) => (a.rate === '' ? 1 : b.rate === '' ? -1 : Number(b.rate) - Number(a.rate)));
  return totals;
}

// The change against the previous period in per cent; null when there is
// nothing to compare with.
export function change(current, previous) {
  if (!previous) return null;
  return Math.round(((current - previous) / Math.abs(previous)) * 1000) / 10;
}
