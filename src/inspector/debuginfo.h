#pragma once

#include <QString>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::inspector {

// What the debug row shows of a document: the stored values a developer
// looks at, as indented JSON with sorted keys. A value that is not set, and
// stored JSON that cannot be read, is null; a missing date is the empty text.
QString inspectorDebugText(const tavrel::model::DocumentSchema &doc);

} // namespace tavrel::inspector
