#pragma once

#include "foundation/qzjsonvalue.h"

#include <optional>
#include <string>

namespace tavrel::model {

class BaseSchema;

// The flat form of one record outside the store (web bridge, change
// history, the first transaction of a stripped copy): a fixed key set per
// kind, every key present, absent values as null. Nothing, with a warning,
// for a record without uid; observed-folder sources give the empty form.
std::optional<tavrel::foundation::QzJSONValue::Object> toJsonRecord(const BaseSchema &record);
// Appends the text the JSON writer gives for that form with absent values
// left out, without making the form; false, appending nothing, when there
// is none.
bool appendJsonRecord(std::string &out, const BaseSchema &record);

// The JSON-valued attributes as the form carries them: tags as uid → flag,
// tax details as rate key → amount (double), tax rates as key → {"rate"}.
// Unreadable text gives an empty object (tax details and rates log why).
tavrel::foundation::QzJSONValue::Object qzTagsTypescript(const QString &tagsJson);
tavrel::foundation::QzJSONValue::Object qzTaxDetailsTypescript(const QString &taxDetailsJson);

} // namespace tavrel::model
