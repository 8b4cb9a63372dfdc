#pragma once

namespace tavrel::model {

// Installs what the document model adds to the record classes: computed
// values readable by key, and the clean-up when contacts and categories are
// deleted. Idempotent; every workspace runs it, so any open library has it.
void qzInstallRecordExtensions();

} // namespace tavrel::model
