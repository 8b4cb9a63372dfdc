#pragma once

#include <QVariantMap>
#include <QtGlobal>

namespace tavrel::model {

// The sync engine's in-memory view of one record's history: version is the
// record's syncTime_, history its per-field versions (syncHistory_); timestamp
// is kept by the engine's cache only and never stored.
struct SyncEntryHistory
{
    qint64 version = 0;
    double timestamp = 0;
    QVariantMap history;
};

} // namespace tavrel::model
