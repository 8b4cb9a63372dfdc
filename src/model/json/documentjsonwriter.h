#pragma once

#include "foundation/qzjsonvalue.h"

#include <QUrl>

#include <memory>

#include <optional>

namespace tavrel::model {

class BaseSchema;
class DocumentSchema;
class LibraryContext;

// The document JSON form: the exchange form of one document for the JSON
// export, scripting clients, the pasteboard, the duplicate action and the
// scripts. The result is a value tree; callers serialise it (the system's
// writer sorts the keys). Absent values are left out at every level.
//
// The plain form's asset objects name a plain copy of the file (never the
// stored file of a sealed library) and, while the library's local web
// server runs, its address for the file. Used on the document's queue.
tavrel::foundation::QzJSONValue::Object toJSONObject(const DocumentSchema &doc);
// What the form names besides the document itself, when the caller found
// it for many documents at once: the document's contact and category
// (nullptr: none) and the library of its context (nullptr: none).
struct JSONFormRecords
{
    const BaseSchema *contact = nullptr;
    const BaseSchema *category = nullptr;
    std::shared_ptr<LibraryContext> library;
};
// The same form, with those in place of a look-up of each.
tavrel::foundation::QzJSONValue::Object toJSONObject(const DocumentSchema &doc, const JSONFormRecords &records);
// The same form whose asset objects point at the caller's local copies.
tavrel::foundation::QzJSONValue::Object toJSONObjectForPasteboard(const DocumentSchema &doc,
                                                          const std::optional<QUrl> &localAssetUrl,
                                                          const std::optional<QUrl> &localAssetOriginalUrl);
// {"id", "title"} of a category, contact or tag; absent values as null.
tavrel::foundation::QzJSONValue::Object toJSONObject(const BaseSchema &record);

} // namespace tavrel::model
