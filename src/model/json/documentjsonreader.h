#pragma once

#include "model/context/assetsource.h"

#include "foundation/qzjsonvalue.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <optional>

namespace tavrel::model {

class DocumentSchema;

// Applies one document JSON form to an existing document, key by key in a
// fixed order; unknown keys and values of the wrong kind are skipped. With
// isDuplicate the control keys ("onDuplicateSkip", …) decide what is
// applied. Asset bytes come only from the sources the policy allows; the
// folders of the open library's handed-out plain copies are always allowed.
// Does not save (creating a tag or a contact may save its context). Used on
// the document's queue.
void fromJSONObject(DocumentSchema &doc, const tavrel::foundation::QzJSONValue::Object &form, bool isDuplicate,
                    const AssetSourcePolicy &policy = {});

// A date object as it is, or a text in the JSON date format; else nothing.
std::optional<QDateTime> dateFromJSONValue(const tavrel::foundation::QzJSONValue &value);

} // namespace tavrel::model
