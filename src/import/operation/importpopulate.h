#pragma once

#include <QVariantMap>

namespace tavrel::model {
class DocumentSchema;
class SettingsSchema;
} // namespace tavrel::model

namespace tavrel::import {

// Writes extracted values (feature script or e-invoice) into a document of
// its context's queue; with skipValues only text, content key and ocr. A
// stated currency is the document's own (an e-invoice's) and is taken
// whatever the found-currency setting says; a found one only when it is on.
// Without settings the library's are looked up in the document's context.
void populateDoc(const QVariantMap &info, tavrel::model::DocumentSchema &doc, bool skipValues,
                 bool currencyStated = false, const tavrel::model::SettingsSchema *settings = nullptr);

// The feature script's values with each value the e-invoice states in its
// place: the script reads the printed page, where another date, a number of
// the footer or an unsigned total can look like the invoice's own. The
// text, title and found items stay the script's.
QVariantMap withEInvoiceValues(const QVariantMap &features, const QVariantMap &eInvoice);
// Whether the e-invoice says which account, if any, it is paid to.
bool eInvoiceStatesAccount(const QVariantMap &eInvoice);

} // namespace tavrel::import
