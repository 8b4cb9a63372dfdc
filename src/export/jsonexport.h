#pragma once

#include "foundation/qzjsonvalue.h"

#include <QByteArray>
#include <QList>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::exports {

class GatherLookup;

// Each document's JSON form, in order. The export's JSON file and the
// scripting export's items are both made of these. On the queue of the
// documents' context.
tavrel::foundation::QzJSONValue::Array documentJSONItems(const QList<const tavrel::model::DocumentSchema *> &docs);
// The same, with the records the forms name found through a lookup made
// for those documents.
tavrel::foundation::QzJSONValue::Array documentJSONItems(const QList<const tavrel::model::DocumentSchema *> &docs,
                                                         GatherLookup &lookup);
// The JSON file: the items as one compact array, no line feed at the end.
QByteArray documentsJSONBytes(const tavrel::foundation::QzJSONValue::Array &items);

} // namespace tavrel::exports
