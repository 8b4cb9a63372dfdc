#pragma once

#include <optional>

namespace tavrel::model {

class DocumentSchema;
class ManagedObjectContext;
class SettingsSchema;

// The document lock of revision safety. Every surface that edits a document
// asks it: a confirmed document is locked while the revision-safety mode of
// the library whose store holds it is not 0, and stays locked until the
// inspector's footer unlocks it. Nothing is stored for the lock itself.
//
// Fails closed: a confirmed document whose library cannot be told (no
// context, a context without a store) counts as locked. A library whose
// shared settings have not arrived yet counts as mode 0, and asking never
// creates the settings record, so a device that has not synced spreads no
// default mode of its own.
//
// Answered from the library's cached mode (any thread that may use the
// document's context), which a settings change drops; no fetch per call.
bool qzIsLocked(const DocumentSchema &doc);
bool qzIsNotLocked(const DocumentSchema &doc);

// The revision-safety mode of the context's library: nothing when the
// context has no store; 0 while there is no shared settings record.
std::optional<int> qzRevisionSafetyMode(ManagedObjectContext *moc);

// The settings switch itself: any mode but 0, as the lock reads it.
bool qzRevisionSafe(const SettingsSchema &settings);

} // namespace tavrel::model
