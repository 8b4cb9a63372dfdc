#pragma once

#include "foundation/qzjsonvalue.h"

#include <QDateTime>
#include <QVariant>

#include <optional>
#include <vector>

namespace tavrel::import {

// GrandTotal's dates: a date as it is, or an ISO 8601 date and time text
// with its zone ("2024-03-01T10:00:00Z", "…+01:00"); anything else is none.
std::optional<QDateTime> grandTotalDate(const QVariant &value);

// The document JSON record of one GrandTotal invoice entry: a confirmed
// credit document with its dates, original amounts (decimals read from the
// entry's texts), tags, client, invoice PDF and e-invoice XML. Values of
// another type than GrandTotal writes count as absent and are null in the
// record. None for an entry without a "uid" text. The entries come from
// outside (a pasteboard, a drop, an opened file), so the record names no
// document to update: it always becomes a new one.
std::optional<tavrel::foundation::QzJSONValue::Object> grandTotalRecord(const QVariantMap &entry);

// The records of a list of entries, in order, skipping (with a warning)
// entries without uid; none, after a warning, when the value is not a list
// of dictionaries.
std::optional<std::vector<tavrel::foundation::QzJSONValue::Object>> grandTotalRecords(const QVariant &entries);

} // namespace tavrel::import
