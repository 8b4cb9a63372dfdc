#pragma once

namespace tavrel::model {

class DocumentSchema;

// A confirmed document is locked while the library's revision-safety mode
// is on; locked documents must not be edited. False without a context.
bool qzIsLocked(const DocumentSchema &doc);

} // namespace tavrel::model
